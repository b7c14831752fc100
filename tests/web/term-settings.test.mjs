import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  DEFAULT_SETTINGS,
  SETTINGS_KEY,
  buildTermTheme,
  clampBgOpacity,
  colorWithOpacity,
  fontSizeAfterKey,
  loadTermSettings,
  saveTermSettings,
} from '../../web/workspace/term-settings.js';

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (k) => (items.has(k) ? items.get(k) : null), setItem: (k, v) => items.set(k, String(v)), items };
}

test('colorWithOpacity turns "#" hex colours into rgba and leaves other texts alone', () => {
  const cases = [
    ['#abc', 0.5, 'rgba(170, 187, 204, 0.5)'],
    ['#ABCDEF', 1, 'rgba(171, 205, 239, 1)'],
    ['  #000000 ', 0.85, 'rgba(0, 0, 0, 0.85)'],
    ['', 0.3, 'rgba(0, 0, 0, 0.3)'],
    ['#abc', 'x', 'rgba(170, 187, 204, 1)'],
    ['#abc', 7, 'rgba(170, 187, 204, 1)'],
    ['red', 0.5, 'red'],
    ['#abcd', 0.5, '#abcd'],
    ['#ggg', 0.5, '#ggg'],
  ];
  for (const [color, opacity, expected] of cases) assert.equal(colorWithOpacity(color, opacity), expected, `${color} @ ${opacity}`);
});

test('clampBgOpacity bounds to [0, 1] and takes anything not a number as 1', () => {
  const cases = [[0.4, 0.4], ['0.25', 0.25], [-1, 0], [2, 1], ['abc', 1], [NaN, 1], [Infinity, 1], [undefined, 1]];
  for (const [value, expected] of cases) assert.equal(clampBgOpacity(value), expected, String(value));
});

test('buildTermTheme carries the background with its opacity, black when empty', () => {
  assert.equal(buildTermTheme('#1e1e2e', 0.5).background, 'rgba(30, 30, 46, 0.5)');
  assert.equal(buildTermTheme('').background, 'rgba(0, 0, 0, 1)');
});

test('loading lays stored fields over the defaults and falls back on absent or bad text', () => {
  assert.deepEqual(loadTermSettings(memoryStorage()), DEFAULT_SETTINGS);
  const partial = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ fontSize: 20, bgColor: '#123456' }) });
  assert.deepEqual(loadTermSettings(partial), { ...DEFAULT_SETTINGS, fontSize: 20, bgColor: '#123456' });
  for (const bad of ['{not json', 'null', '[1,2]', '"text"']) {
    const storage = memoryStorage({ [SETTINGS_KEY]: bad });
    assert.deepEqual(loadTermSettings(storage), DEFAULT_SETTINGS, bad);
    assert.equal(storage.items.get(SETTINGS_KEY), bad, 'the bad text stays until the next save');
  }
  const storage = memoryStorage({ [SETTINGS_KEY]: '{bad' });
  saveTermSettings({ ...DEFAULT_SETTINGS, fontSize: 9 }, storage);
  assert.equal(loadTermSettings(storage).fontSize, 9);
});

test('font-size keys step by one and stop at 8 and 32', () => {
  const cases = [
    [13, '+', 14],
    [13, '=', 14],
    [13, '-', 12],
    [32, '+', 32],
    [8, '-', 8],
    [13, '0', null],
    [13, 'a', null],
  ];
  for (const [size, key, expected] of cases) assert.equal(fontSizeAfterKey(size, key), expected, `${size} ${key}`);
});
