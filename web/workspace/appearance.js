// The terminal background reaches the page's surfaces and the window's look.
import { invoke, isBrowserMode } from './bridge-client.js';
import { clampBgOpacity, colorWithOpacity } from './term-settings.js';

// In a browser the translucent colours would fall on the browser's white: the opaque look holds
// there whatever the stored opacity.
const effectiveOpacity = (record) => (isBrowserMode() ? 1 : clampBgOpacity(record.bgOpacity ?? 1));

export function applyAppTransparency(record) {
  document.documentElement.classList.toggle('look-opaque', isBrowserMode());
  document.documentElement.style.setProperty('--terminal-bg', colorWithOpacity(record.bgColor, effectiveOpacity(record)));
  invoke('set_window_transparency', { opacity: clampBgOpacity(record.bgOpacity ?? 1) }).catch(() => {});
}
