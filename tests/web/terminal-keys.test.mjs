import assert from 'node:assert/strict';
import { test } from 'node:test';
import { terminalKeyAction } from '../../web/workspace/terminal-keys.js';

const key = (code, mods = '', k = code) => ({
  code,
  key: k,
  ctrlKey: mods.includes('ctrl'),
  shiftKey: mods.includes('shift'),
  altKey: mods.includes('alt'),
  metaKey: mods.includes('meta'),
});

test('Linux keys: Ctrl+Shift takes copy, paste and find; the shell keeps Ctrl alone', () => {
  const cases = [
    [key('KeyC', 'ctrl shift', 'C'), 'copy'],
    [key('KeyV', 'ctrl shift', 'V'), 'paste'],
    [key('KeyF', 'ctrl shift', 'F'), 'find'],
    [key('Insert', 'shift'), 'paste'],
    // Caps Lock and the Korean layout change the character, not the key's place.
    [key('KeyC', 'ctrl shift', 'c'), 'copy'],
    [key('KeyV', 'ctrl shift', 'ㅍ'), 'paste'],
    // Interrupt, literal-next and the like still reach the shell.
    [key('KeyC', 'ctrl', 'c'), null],
    [key('KeyV', 'ctrl', 'v'), null],
    [key('KeyF', 'ctrl', 'f'), null],
    [key('KeyC', 'shift', 'C'), null],
    [key('Insert', 'ctrl shift'), null],
    [key('KeyX', 'ctrl shift', 'X'), null],
    // AltGr arrives as Ctrl+Alt on some layouts.
    [key('KeyC', 'ctrl shift alt', 'C'), null],
    [key('KeyF', 'meta', 'f'), null],
  ];
  for (const [e, want] of cases) assert.equal(terminalKeyAction(e, false), want, JSON.stringify(e));
});

test('Apple keys: only ⌘F is taken; ⌘C and ⌘V stay the browser’s own copy and paste', () => {
  const cases = [
    [key('KeyF', 'meta', 'f'), 'find'],
    [key('KeyC', 'meta', 'c'), null],
    [key('KeyV', 'meta', 'v'), null],
    [key('KeyC', 'ctrl shift', 'C'), null],
    [key('KeyF', 'ctrl shift', 'F'), null],
    [key('Insert', 'shift'), null],
    [key('KeyF', 'meta shift', 'F'), null],
  ];
  for (const [e, want] of cases) assert.equal(terminalKeyAction(e, true), want, JSON.stringify(e));
});
