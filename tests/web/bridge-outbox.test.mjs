import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Outbox } from '../../native/host/bridge_outbox.js';

const ev = (event, payload) => ({ event, payload });
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// A binary frame as the native side sends it: per piece the terminal's id, the text's length in
// UTF-16 code units and in bytes, then its UTF-8 bytes.
function outputFrame(...pieces) {
  const parts = pieces.map(([id, text]) => {
    const bytes = encoder.encode(text);
    const part = new Uint8Array(16 + bytes.length);
    const view = new DataView(part.buffer);
    view.setBigInt64(0, BigInt(id), true);
    view.setUint32(8, text.length, true);
    view.setUint32(12, bytes.length, true);
    part.set(bytes, 16);
    return part;
  });
  const frame = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    frame.set(p, at);
    at += p.length;
  }
  return frame.buffer;
}

// What the page is given, with the output's bytes read back as text.
function taken(box) {
  const { items, transfer } = box.take();
  const readable = items.map((item) =>
    item.output ? { output: item.output.map(([id, bytes, units]) => [id, decoder.decode(bytes), units]) } : item,
  );
  return { items: readable, transfer };
}

test('output gathers per terminal but never overtakes an event or reply that came first', () => {
  const box = new Outbox();
  const first = outputFrame([1, 'a'], [2, 'x'], [1, 'b']);
  box.addOutputFrame(first);
  box.addFrame([ev('server-disconnected', 2)]);
  box.addFrame({ id: 7, ok: 'opened' });
  const second = outputFrame([3, '한글 😀'], [-1, 'c']);
  box.addOutputFrame(second);
  box.addFrame([ev('transfer-progress', { n: 1 }), ev('transfer-progress', { n: 2 })]);
  box.addClosed();
  const { items, transfer } = taken(box);
  assert.deepEqual(items, [
    { output: [[1, 'a', 1], [1, 'b', 1], [2, 'x', 1]] },
    { events: [ev('server-disconnected', 2)] },
    { reply: { id: 7, ok: 'opened' } },
    { output: [[3, '한글 😀', 5], [-1, 'c', 1]] },
    { events: [ev('transfer-progress', { n: 1 }), ev('transfer-progress', { n: 2 })] },
    { closed: true },
  ]);
  assert.deepEqual(transfer, [first, second], 'each frame is transferred once, not copied');
  assert.ok(box.empty);
  assert.deepEqual(box.take(), { items: [], transfer: [] });
});

test('a flood of frames keeps each terminal\'s pieces in order', () => {
  const box = new Outbox();
  let expected = '';
  for (let i = 0; i < 500; i++) {
    const piece = `${i}\r\n`;
    expected += piece;
    box.addOutputFrame(outputFrame([1, piece], [2, '.']));
  }
  const [{ output }] = taken(box).items;
  assert.equal(output.filter(([id]) => id === 1).map(([, text]) => text).join(''), expected);
  assert.equal(output.filter(([id]) => id === 2).length, 500);
});
