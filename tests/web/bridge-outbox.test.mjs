import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Outbox } from '../../native/host/bridge_outbox.js';

const out = (id, data) => ({ event: 'pty-output', payload: { id, data } });
const ev = (event, payload) => ({ event, payload });

test('output joins per terminal but never overtakes an event or reply that came first', () => {
  const box = new Outbox();
  box.addFrame([out(1, 'a'), out(2, 'x'), out(1, 'b')]);
  box.addFrame(ev('server-disconnected', 2));
  box.addFrame({ id: 7, ok: 'opened' });
  box.addFrame([out(3, 'hello'), out(1, 'c'), ev('transfer-progress', { n: 1 }), ev('transfer-progress', { n: 2 })]);
  box.addClosed();
  assert.deepEqual(box.take(), [
    { output: [[1, 'ab'], [2, 'x']] },
    { events: [ev('server-disconnected', 2)] },
    { reply: { id: 7, ok: 'opened' } },
    { output: [[3, 'hello'], [1, 'c']] },
    { events: [ev('transfer-progress', { n: 1 }), ev('transfer-progress', { n: 2 })] },
    { closed: true },
  ]);
  assert.ok(box.empty);
  assert.deepEqual(box.take(), []);
});

test('a flood of small pieces is held as one text per terminal, in order', () => {
  const box = new Outbox();
  let expected = '';
  for (let i = 0; i < 5000; i++) {
    const piece = `${i}\r\n`;
    expected += piece;
    box.addFrame(i % 3 === 0 ? [out(1, piece)] : out(1, piece));
  }
  assert.deepEqual(box.take(), [{ output: [[1, expected]] }]);
});
