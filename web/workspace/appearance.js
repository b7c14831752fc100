// The terminal background reaches the page's surfaces and the window's look.
import { invoke } from './bridge-client.js';
import { clampBgOpacity, colorWithOpacity } from './term-settings.js';

export function applyAppTransparency(record) {
  document.documentElement.style.setProperty('--terminal-bg', colorWithOpacity(record.bgColor, record.bgOpacity));
  invoke('set_window_transparency', { opacity: clampBgOpacity(record.bgOpacity ?? 1) }).catch(() => {});
}
