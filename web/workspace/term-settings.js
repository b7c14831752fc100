// Terminal appearance settings: the stored record, the font and colour lists, the colour theme.
// Free of the DOM apart from local storage, which callers may replace in tests.

export const SETTINGS_KEY = 'brinkhold_settings';

export const DEFAULT_SETTINGS = Object.freeze({
  // Fira Code is the one of these that Debian ships; the Korean font after it draws what it lacks.
  fontFamily: "'SF Mono', 'Cascadia Code', 'Fira Code', 'Noto Sans Mono CJK KR', monospace",
  fontSize: 13,
  cursorStyle: 'block',
  cursorBlink: true,
  bgColor: '#000000',
  bgOpacity: 0.85,
  // A session that was logged in and lost its connection connects again by itself.
  autoReconnect: true,
  // Terminals log their output: "off", "plain" (text) or "raw" (as it came).
  sessionLog: 'off',
  sessionLogTimestamps: false,
});

export const FONTS = [
  { label: 'SF Mono', value: "'SF Mono', monospace" },
  { label: 'Cascadia Code', value: "'Cascadia Code', monospace" },
  { label: 'Fira Code', value: "'Fira Code', 'Noto Sans Mono CJK KR', monospace" },
  { label: 'JetBrains Mono', value: "'JetBrains Mono', monospace" },
  { label: 'Menlo', value: 'Menlo, monospace' },
  { label: 'Monaco', value: 'Monaco, monospace' },
  { label: 'Consolas', value: 'Consolas, monospace' },
  { label: 'Courier New', value: "'Courier New', monospace" },
];

export const BG_PRESETS = [
  { value: '#000000', name: 'Black' },
  { value: '#0d0d0d', name: 'Deep Black' },
  { value: '#1e1e1e', name: 'VS Dark' },
  { value: '#1e1e2e', name: 'Catppuccin' },
  { value: '#282a36', name: 'Dracula' },
  { value: '#2e3440', name: 'Nord' },
  { value: '#002b36', name: 'Solarized' },
  { value: '#272822', name: 'Monokai' },
];

export function loadTermSettings(storage = globalThis.localStorage) {
  try {
    const text = storage?.getItem(SETTINGS_KEY);
    if (text == null) return { ...DEFAULT_SETTINGS };
    const stored = JSON.parse(text);
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return { ...DEFAULT_SETTINGS };
    return { ...DEFAULT_SETTINGS, ...stored };
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

export function saveTermSettings(record, storage = globalThis.localStorage) {
  try {
    storage?.setItem(SETTINGS_KEY, JSON.stringify(record));
  } catch (e) {
    console.warn('settings not saved:', e);
  }
}

export function clampBgOpacity(value) {
  const n = Number(value);
  if (!Number.isFinite(n)) return 1;
  return Math.min(1, Math.max(0, n));
}

export function colorWithOpacity(color, opacity) {
  const alpha = clampBgOpacity(opacity);
  const text = String(color ?? '').trim() || '#000000';
  const m = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.exec(text);
  if (!m) return text;
  let hex = m[1];
  if (hex.length === 3) hex = [...hex].map((c) => c + c).join('');
  const r = parseInt(hex.slice(0, 2), 16);
  const g = parseInt(hex.slice(2, 4), 16);
  const b = parseInt(hex.slice(4, 6), 16);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export function buildTermTheme(bgColor, opacity = 1) {
  return {
    background: colorWithOpacity(bgColor || '#000000', opacity),
    foreground: '#e0e0e0',
    cursor: '#c8c8c8',
    selectionBackground: '#4a4a4a',
    black: '#3a3a3a',
    brightBlack: '#5c5c5c',
    red: '#e06c75',
    brightRed: '#e06c75',
    green: '#87c98a',
    brightGreen: '#87c98a',
    yellow: '#d4a84b',
    brightYellow: '#d4a84b',
    blue: '#7eaee8',
    brightBlue: '#7eaee8',
    magenta: '#c792ea',
    brightMagenta: '#c792ea',
    cyan: '#56b6c2',
    brightCyan: '#56b6c2',
    white: '#abb2bf',
    brightWhite: '#e0e0e0',
  };
}

export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 32;

// The size a key gives, or null when the key is not a font-size key.
export function fontSizeAfterKey(size, key) {
  if (key === '+' || key === '=') return Math.min(MAX_FONT_SIZE, size + 1);
  if (key === '-') return Math.max(MIN_FONT_SIZE, size - 1);
  return null;
}
