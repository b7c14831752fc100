// Keys that move between tabs: Ctrl+Tab and Ctrl+Shift+Tab go round the active pane's strip,
// Ctrl+1 to Ctrl+9 pick a tab of it by place, Ctrl+Shift+W closes the active tab.
import { tabs } from './tabs.js';

// Which tab of the strip a key asks for; null when it asks for none. Free of the DOM.
export function tabForKey(strip, current, { key, code, ctrlKey, shiftKey, altKey, metaKey }) {
  if (!ctrlKey || altKey || metaKey || strip.length === 0) return null;
  const at = strip.indexOf(current);
  if (key === 'Tab') {
    const step = shiftKey ? -1 : 1;
    return strip[(((at < 0 ? 0 : at) + step) % strip.length + strip.length) % strip.length];
  }
  const digit = /^Digit([1-9])$/.exec(code ?? '');
  if (digit && !shiftKey) return strip[Number(digit[1]) - 1] ?? null;
  return null;
}

const isCloseKey = (e) => e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey && e.code === 'KeyW';

// A dialog or menu that is open keeps the keys for itself.
const somethingOnTop = () => document.querySelector('.modal-overlay:not(.hidden), .confirm-overlay, .context-menu:not(.hidden)');

function onKey(e) {
  if (!e.ctrlKey || somethingOnTop()) return;
  const active = tabs.activeTab();
  const paneId = active ? tabs.paneOf(active) : 1;
  if (isCloseKey(e)) {
    e.preventDefault();
    e.stopPropagation();
    if (active) tabs.close(active);
    return;
  }
  const next = tabForKey(tabs.tabsIn(paneId), active, e);
  if (!next) return;
  e.preventDefault();
  e.stopPropagation();
  if (next !== active) tabs.activate(next);
}

// Page-lifetime: ahead of the terminals, which would send these keys to the session.
export function initTabKeys() {
  window.addEventListener('keydown', onKey, true);
}
