import assert from 'node:assert/strict';
import { test } from 'node:test';
import { broadcastKey, broadcastTargets, pickOnly, setBroadcast, togglePicked } from '../../web/workspace/broadcast.js';
import { state } from '../../web/workspace/state.js';
import { tabs, terminalTab } from '../../web/workspace/tabs.js';

const element = () => ({ classList: { toggle() {} }, dataset: {} });
const terminal = (extra = {}) => ({ tabEl: element(), containerEl: element(), ...extra });

test('input is repeated only from the active terminal, to picked ones still open and not ended', () => {
  state.tabs = new Map([[1, terminal()], [2, terminal()], [3, terminal()], [4, terminal({ ending: {} })]]);
  tabs.registerTabKind('terminal', { activate() {}, deactivate() {}, close() {} });
  for (const id of state.tabs.keys()) tabs.add(terminalTab(id), 1);
  tabs.activate(terminalTab(1));
  pickOnly([2, 3, 4]);
  assert.deepEqual(broadcastTargets(1), [], 'off: nothing repeated');
  setBroadcast(true);
  assert.deepEqual(broadcastTargets(1), [2, 3]);
  assert.deepEqual(broadcastTargets(2), [], 'a terminal typed into in the background is not a source');
  togglePicked(3);
  state.tabs.delete(2);
  assert.deepEqual(broadcastTargets(1), [], 'closed and let-go terminals get nothing');
  setBroadcast(false);
});

test('Ctrl+Shift+B toggles broadcast (⌘⇧B on Apple platforms)', () => {
  const key = (mods, code = 'KeyB') => ({
    code, ctrlKey: mods.includes('ctrl'), shiftKey: mods.includes('shift'), altKey: mods.includes('alt'), metaKey: mods.includes('meta'),
  });
  const cases = [
    [key('ctrl shift'), false, true],
    [key('ctrl'), false, false],
    [key('ctrl shift alt'), false, false],
    [key('ctrl shift', 'KeyN'), false, false],
    [key('meta shift'), true, true],
    [key('ctrl shift'), true, false],
  ];
  for (const [e, apple, expected] of cases) assert.equal(broadcastKey(e, apple), expected, JSON.stringify(e));
});
