// Font-size keys: the command key (⌘ on Apple platforms, Ctrl elsewhere) with "+"/"=" or "-".
import { isApplePlatform } from './helpers.js';
import { state } from './state.js';
import { fontSizeAfterKey, saveTermSettings } from './term-settings.js';
import { applySettingsToAllTabs } from './terminal-settings-page.js';

function onKeyDown(e) {
  const commandHeld = isApplePlatform() ? e.metaKey : e.ctrlKey;
  if (!commandHeld) return;
  const size = fontSizeAfterKey(state.termSettings.fontSize, e.key);
  if (size == null) return;
  e.preventDefault();
  // The terminal would otherwise also take the key (Ctrl and "-" is a control character for the shell).
  e.stopPropagation();
  state.termSettings = { ...state.termSettings, fontSize: size };
  saveTermSettings(state.termSettings);
  applySettingsToAllTabs(state.termSettings);
}

// Page-lifetime: the keys work anywhere in the window. The capture phase runs before the
// terminal's own key handling.
export function initFontSizeKeys() {
  window.addEventListener('keydown', onKeyDown, true);
}
