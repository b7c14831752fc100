import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PIECE_CHARS, WriteQueue } from '../../web/workspace/write-queue.js';
import { HiddenOutput } from '../../web/workspace/hidden-output.js';

// A terminal whose writes are parsed when the test says so.
function fakeTerm() {
  const term = {
    writes: [],
    callbacks: [],
    write(text, cb) {
      term.writes.push(text);
      if (cb) term.callbacks.push(cb);
    },
    parsed() {
      term.callbacks.shift()();
    },
  };
  return term;
}

test('what arrives during a write goes in as one write, in order, acknowledged once written', () => {
  const term = fakeTerm();
  const acks = [];
  const q = new WriteQueue(term, (n) => acks.push(n));
  q.push('a', 1);
  assert.deepEqual(term.writes, ['a']);
  q.push('bb', 2);
  q.push('[own text]');
  q.push('ccc', 3);
  assert.deepEqual(term.writes, ['a'], 'nothing more while the first write is parsed');
  assert.deepEqual(acks, []);
  term.parsed();
  assert.deepEqual(acks, [1]);
  assert.deepEqual(term.writes, ['a', 'bb[own text]ccc']);
  term.parsed();
  assert.deepEqual(acks, [1, 5]);
  q.push('d', 1);
  assert.deepEqual(term.writes, ['a', 'bb[own text]ccc', 'd'], 'an idle terminal is written at once');
});

test('a large write goes in pieces, each acknowledged once parsed; own text never is', () => {
  const term = fakeTerm();
  const acks = [];
  const q = new WriteQueue(term, (n) => acks.push(n));
  const big = 'x'.repeat(2 * PIECE_CHARS + 5);
  q.push('[own]');
  q.push(big, big.length);
  term.parsed();
  assert.deepEqual(term.writes.map((w) => w.length), [5, PIECE_CHARS, PIECE_CHARS, 5]);
  assert.equal(term.writes.slice(1).join(''), big);
  q.push('y', 1);
  term.parsed();
  term.parsed();
  assert.deepEqual(acks, [PIECE_CHARS, PIECE_CHARS], 'the next write waits for the last piece');
  assert.equal(term.writes.length, 4);
  term.parsed();
  assert.deepEqual(acks, [PIECE_CHARS, PIECE_CHARS, 5]);
  assert.deepEqual(term.writes.slice(4), ['y']);
  q.push('\r\n[연결 종료]\r\n');
  term.parsed();
  assert.deepEqual(acks, [PIECE_CHARS, PIECE_CHARS, 5, 1]);
});

test('bytes are written as they came, between joined text, and acknowledged by their units', () => {
  const term = fakeTerm();
  const acks = [];
  const q = new WriteQueue(term, (n) => acks.push(n));
  const korean = new TextEncoder().encode('한글'); // 6 bytes, 2 units
  const ascii = new TextEncoder().encode('ab');
  q.push('x', 1);
  q.push(['', korean, ascii], 4);
  q.push('[own]');
  q.push('y', 1);
  term.parsed();
  assert.deepEqual(acks, [1]);
  assert.equal(term.writes[1], korean, 'the very bytes, not a copy');
  assert.equal(term.writes[2], ascii);
  assert.deepEqual(term.writes.slice(3), ['[own]y']);
  term.parsed();
  term.parsed();
  term.parsed();
  assert.equal(acks.reduce((a, b) => a + b), 6, 'every unit acknowledged, none twice');

  // Large bytes go in pieces; a cut may fall inside a character (xterm.js keeps it for the next).
  const big = new Uint8Array(PIECE_CHARS + 1).fill(0x41);
  q.push(big, big.length);
  assert.deepEqual(term.writes.slice(4).map((w) => w.length), [PIECE_CHARS, 1]);
  assert.equal(term.writes[4].buffer, big.buffer);
});

test('a cleared queue writes nothing more when the write in progress ends', () => {
  const term = fakeTerm();
  const q = new WriteQueue(term, () => {});
  q.push('a', 1);
  q.push('b', 1);
  q.clear();
  term.parsed();
  assert.deepEqual(term.writes, ['a']);
});

test('a hidden terminal keeps the last characters of its output, in order, within twice the limit', () => {
  const limit = 1000;
  const hidden = new HiddenOutput(limit);
  let all = '';
  for (let i = 0; i < 500; i++) {
    const piece = `${i}:`.padEnd(7 + (i % 13), String.fromCharCode(97 + (i % 26)));
    hidden.push(piece);
    all += piece;
    assert.ok(hidden.length <= 2 * limit + piece.length, `held ${hidden.length} after piece ${i}`);
  }
  assert.equal(hidden.take(), all.slice(-limit));
  assert.equal(hidden.length, 0);
  assert.equal(hidden.take(), '');
  hidden.push('short');
  assert.equal(hidden.take(), 'short');
});
