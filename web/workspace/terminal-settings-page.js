// The settings dialog's terminal page: the form, its automatic apply, and the live preview.
import { applyAppTransparency } from './appearance.js';
import { isBrowserMode } from './bridge-client.js';
import { esc } from './helpers.js';
import { imeLetsThrough } from './ime-filter.js';
import { state } from './state.js';
import { BG_PRESETS, FONTS, buildTermTheme, clampBgOpacity, colorWithOpacity, saveTermSettings } from './term-settings.js';
import { applyUnicode11Addon, installTerminalInput } from './terminal-view.js';

const CUSTOM_NAME = '사용자 지정';
const byId = (id) => document.getElementById(id);

export function applyTerminalSurface(el, record) {
  el.style.setProperty('--terminal-bg', colorWithOpacity(record.bgColor, record.bgOpacity));
}

function applyTermOptions(term, record) {
  term.options.fontFamily = record.fontFamily;
  term.options.fontSize = record.fontSize;
  term.options.cursorStyle = record.cursorStyle;
  term.options.cursorBlink = record.cursorBlink;
  term.options.theme = buildTermTheme(record.bgColor, record.bgOpacity);
}

// Every terminal tab, shown or hidden: a shown one is fitted to its new font at once (its session
// hears of the new size from the terminal), a hidden one when it is shown.
export function applySettingsToAllTabs(record) {
  applyAppTransparency(record);
  for (const tab of state.tabs.values()) {
    applyTermOptions(tab.term, record);
    applyTerminalSurface(tab.containerEl, record);
    if (!tab.opened) continue;
    try {
      tab.fitAddon.fit();
    } catch {
      // a hidden view has no size; it is fitted when shown
    }
  }
}

const presetName = (color) => BG_PRESETS.find((p) => p.value === color)?.name ?? CUSTOM_NAME;

function swatchMarkup() {
  const presets = BG_PRESETS.map(
    (p) =>
      `<label class="bg-swatch-label" data-color="${esc(p.value)}" data-tip="${esc(p.name)}" style="background:${esc(p.value)}">` +
      `<input type="radio" name="bg_color" value="${esc(p.value)}"></label>`,
  ).join('');
  return `${presets}<label class="bg-swatch-label bg-swatch-custom" data-tip="직접 선택"><input type="radio" name="bg_color" value="custom">🎨</label>`;
}

export function updateSwatchSelection(color) {
  for (const label of document.querySelectorAll('.bg-swatch-label')) {
    const selected = label.dataset.color ? label.dataset.color === color : label.querySelector('input').checked;
    label.classList.toggle('selected', selected);
  }
}

export function renderTerminalSettings() {
  const s = state.termSettings;
  const family = byId('setting-font-family');
  family.innerHTML = FONTS.map((f) => `<option value="${esc(f.value)}">${esc(f.label)}</option>`).join('');
  // The default family is no entry of the list: the list then shows its first entry.
  family.value = s.fontFamily;
  if (family.selectedIndex < 0) family.selectedIndex = 0;
  byId('setting-font-size').value = String(s.fontSize);
  for (const radio of document.querySelectorAll('input[name="cursor_style"]')) radio.checked = radio.value === s.cursorStyle;
  byId('setting-cursor-blink').checked = Boolean(s.cursorBlink);
  byId('setting-auto-reconnect').checked = Boolean(s.autoReconnect);
  byId('setting-session-log').value = s.sessionLog;
  byId('setting-session-log-timestamps').checked = Boolean(s.sessionLogTimestamps);

  const preset = document.querySelector(`input[name="bg_color"][value="${CSS.escape(s.bgColor)}"]`);
  const custom = byId('setting-bg-custom');
  if (preset && preset.value !== 'custom') {
    preset.checked = true;
    custom.classList.add('hidden');
  } else {
    document.querySelector('input[name="bg_color"][value="custom"]').checked = true;
    if (/^#[0-9a-fA-F]{6}$/.test(s.bgColor)) custom.value = s.bgColor;
    custom.classList.remove('hidden');
  }
  byId('bg-color-name').textContent = presetName(s.bgColor);
  updateSwatchSelection(s.bgColor);

  const percent = Math.round(clampBgOpacity(s.bgOpacity) * 100);
  byId('setting-bg-opacity').value = String(percent);
  byId('setting-bg-opacity-value').textContent = `${percent}%`;
}

export function currentFormSettings() {
  const size = parseInt(byId('setting-font-size').value, 10);
  const checked = document.querySelector('input[name="bg_color"]:checked');
  let bgColor = state.termSettings.bgColor;
  if (checked) bgColor = checked.value === 'custom' ? byId('setting-bg-custom').value : checked.value;
  return {
    fontFamily: byId('setting-font-family').value,
    fontSize: size || 13,
    cursorStyle: document.querySelector('input[name="cursor_style"]:checked')?.value ?? 'block',
    cursorBlink: byId('setting-cursor-blink').checked,
    autoReconnect: byId('setting-auto-reconnect').checked,
    sessionLog: byId('setting-session-log').value,
    sessionLogTimestamps: byId('setting-session-log-timestamps').checked,
    bgColor,
    bgOpacity: clampBgOpacity(parseInt(byId('setting-bg-opacity').value, 10) / 100),
  };
}

// --- Preview -----------------------------------------------------------------------------------
let previewTerm = null;
let previewFit = null;
const PREVIEW_PROMPT = '\x1b[32mubuntu@web-01\x1b[0m:\x1b[34m~\x1b[0m$ ';

// The preview takes typing as a terminal tab does (the same input method handling) and echoes
// it on its prompt line, so that the font can be tried with Korean as well.
function previewEcho(term) {
  let line = '';
  return (data) => {
    // The Apple add-on replaces the syllable it is building: two backspaces per character.
    const erased = /^(?:\x08\x08)*/.exec(data)[0].length / 2;
    if (erased) {
      line = [...line].slice(0, -erased).join('');
      term.write(`\r\x1b[K${PREVIEW_PROMPT}${line}`);
      data = data.slice(erased * 2);
    }
    if (data === '\r') {
      line = '';
      term.write(`\r\n${PREVIEW_PROMPT}`);
    } else if (data === '\x7f') {
      line = [...line].slice(0, -1).join('');
      term.write(`\r\x1b[K${PREVIEW_PROMPT}${line}`);
    } else if (!/[\x00-\x1f\x7f]/.test(data)) {
      line += data;
      term.write(data);
    }
  };
}

function fitPreviewNextFrame() {
  const fit = previewFit;
  requestAnimationFrame(() => {
    if (fit !== previewFit) return;
    try {
      fit.fit();
    } catch {
      // the page is hidden
    }
  });
}

export function applySettingsToPreview(record) {
  if (!previewTerm) return;
  applyAppTransparency(record);
  applyTerminalSurface(byId('terminal-preview'), record);
  applyTermOptions(previewTerm, record);
  fitPreviewNextFrame();
}

export function initPreviewTerm() {
  if (previewTerm) {
    applySettingsToPreview(currentFormSettings());
    return;
  }
  const s = state.termSettings;
  const term = new window.Terminal({
    allowProposedApi: true,
    theme: buildTermTheme(s.bgColor, s.bgOpacity),
    fontFamily: s.fontFamily,
    fontSize: s.fontSize,
    cursorStyle: s.cursorStyle,
    cursorBlink: s.cursorBlink,
    rows: 5,
    cols: 40,
    scrollback: 0,
  });
  const fit = new window.FitAddon.FitAddon();
  term.loadAddon(fit);
  applyUnicode11Addon(term);
  const area = byId('terminal-preview');
  applyTerminalSurface(area, s);
  term.open(area);
  term.write('\x1b[32m$\x1b[0m ssh ubuntu@192.168.0.10\r\n');
  term.write('Welcome to Ubuntu 22.04\r\n');
  term.write(PREVIEW_PROMPT);
  const echo = previewEcho(term);
  term.onData((data) => imeLetsThrough(term._imeAddonState, data, Date.now()) && echo(data));
  installTerminalInput(term, echo);
  previewTerm = term;
  previewFit = fit;
  fitPreviewNextFrame();
}

export function disposePreviewTerm() {
  previewTerm?.dispose();
  previewTerm = null;
  previewFit = null;
}

// --- Automatic apply -----------------------------------------------------------------------------
export function onSettingChange() {
  const record = currentFormSettings();
  state.termSettings = record;
  saveTermSettings(record);
  applySettingsToAllTabs(record);
  applySettingsToPreview(record);
}

function onPresetSwatch(color) {
  byId('setting-bg-custom').classList.add('hidden');
  byId('bg-color-name').textContent = presetName(color);
  updateSwatchSelection(color);
  onSettingChange();
}

function onCustomColour() {
  const color = byId('setting-bg-custom').value;
  byId('bg-color-name').textContent = presetName(color);
  updateSwatchSelection(null);
  onSettingChange();
}

// The page's controls live as long as the page: their listeners are installed once.
export function initTerminalSettingsPage() {
  byId('setting-opaque-note').classList.toggle('hidden', !isBrowserMode());
  byId('bg-swatches').innerHTML = swatchMarkup();
  byId('setting-font-family').addEventListener('change', onSettingChange);
  byId('setting-font-size').addEventListener('change', onSettingChange);
  byId('setting-cursor-blink').addEventListener('change', onSettingChange);
  byId('setting-auto-reconnect').addEventListener('change', onSettingChange);
  byId('setting-session-log').addEventListener('change', onSettingChange);
  byId('setting-session-log-timestamps').addEventListener('change', onSettingChange);
  for (const radio of document.querySelectorAll('input[name="cursor_style"]')) radio.addEventListener('change', onSettingChange);
  byId('setting-bg-opacity').addEventListener('input', (e) => {
    byId('setting-bg-opacity-value').textContent = `${e.target.value}%`;
    onSettingChange();
  });
  for (const radio of document.querySelectorAll('input[name="bg_color"]')) {
    radio.addEventListener('change', () => {
      if (radio.value !== 'custom') {
        onPresetSwatch(radio.value);
        return;
      }
      // Nothing applies until a colour is picked.
      const picker = byId('setting-bg-custom');
      picker.classList.remove('hidden');
      updateSwatchSelection(null);
      picker.click();
    });
  }
  byId('setting-bg-custom').addEventListener('input', onCustomColour);
}
