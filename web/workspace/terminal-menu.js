// The terminal's right-click menu: copy, paste, select all, find, clear, broadcast input, and the
// terminal's log.
import { openMenu } from './menu.js';
import { copySelection, pasteClipboard } from './terminal-clipboard.js';
import { BROADCAST_TEXTS, isBroadcasting, toggleBroadcast } from './broadcast.js';

function showTerminalMenu(x, y, term, find, moreItems) {
  // A press on the menu took the focus from the terminal; keys typed next belong to it again.
  const thenFocus = (fn) => () => {
    fn();
    term.focus();
  };
  openMenu(document.getElementById('term-ctx-menu'), [
    { label: '복사', run: () => copySelection(term) },
    { label: '붙여넣기', run: () => pasteClipboard(term) },
    { label: '모두 선택', run: thenFocus(() => term.selectAll()) },
    '-',
    { label: '찾기', run: find },
    { label: '지우기', run: thenFocus(() => term.clear()) },
    '-',
    { label: `${isBroadcasting() ? '✓ ' : ''}${BROADCAST_TEXTS.toggle}`, run: thenFocus(toggleBroadcast) },
    '-',
    ...moreItems(),
  ], { x, y });
}

// In place of the browser's own menu, which offers the hidden text area's cut and paste. The find
// bar's text field keeps the browser's menu.
// `moreItems` gives the entries of the terminal's own (its log), as they stand when the menu opens.
export function installTerminalMenu(view, term, { find, moreItems = () => [] }) {
  view.addEventListener('contextmenu', (e) => {
    if (e.target.closest('.term-find-bar')) return;
    e.preventDefault();
    showTerminalMenu(e.clientX, e.clientY, term, find, moreItems);
  });
}
