import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createTransferBoard, isRetryable, isUnfinished } from '../../web/files/transfer-board.js';

// A bridge that records commands and answers them as told; the events are delivered by the test.
function fakeBridge({ cancelKnown = true } = {}) {
  const calls = [];
  return {
    calls,
    invoke: async (command, args) => {
      calls.push([command, args]);
      if (command === 'sftp_cancel_transfer' && !cancelKnown) throw 'unknown command: sftp_cancel_transfer';
      return null;
    },
  };
}

const tick = () => new Promise((r) => setImmediate(r));

function setup(options) {
  const bridge = fakeBridge(options);
  let clock = 0;
  const changes = [];
  const board = createTransferBoard({ invoke: bridge.invoke, now: () => clock, onChange: (item) => changes.push(`${item.name}:${item.state}`) });
  return { bridge, board, changes, advance: (ms) => (clock += ms) };
}

const sender = (sent) => async (number) => {
  sent.push(number);
};

test('a batch runs file by file; a waiting file cancelled is never sent, a running one asks the core', async () => {
  const { bridge, board } = setup();
  const a = board.add({ serverId: 7, direction: 'up', name: 'a', size: 10 });
  const b = board.add({ serverId: 7, direction: 'down', name: 'b', size: 20 });
  const other = board.add({ serverId: 8, direction: 'up', name: 'other' });
  assert.equal(board.unfinishedCount(7), 2);

  const sent = [];
  const runA = board.run(a, sender(sent));
  await tick();
  assert.equal(a.state, 'running');
  assert.deepEqual(sent, [1]);

  board.cancel(b);
  assert.equal(b.state, 'cancelled');
  assert.deepEqual(bridge.calls, [], 'a waiting file needs no command');
  await board.run(b, sender(sent));
  assert.deepEqual(sent, [1], 'the cancelled file is not sent');

  board.cancel(a);
  board.cancel(a);
  assert.deepEqual(bridge.calls, [['sftp_cancel_transfer', { id: 7, transferId: 1 }]], 'asked once');
  assert.equal(a.state, 'running', 'running until the core says it stopped');
  board.finished('up', 1, { ok: false, cancelled: true, error: '전송을 취소했습니다' });
  await runA;
  assert.equal(a.state, 'cancelled');
  assert.equal(a.error, null);
  assert.equal(board.unfinishedCount(7), 0);
  assert.equal(other.state, 'waiting', 'other connections are untouched');
});

test('uploads and downloads share one numbering, so a cancel names one transfer', async () => {
  const { bridge, board } = setup();
  const up = board.add({ serverId: 3, direction: 'up', name: 'up' });
  const down = board.add({ serverId: 3, direction: 'down', name: 'down' });
  const sent = [];
  const runs = [board.run(up, sender(sent)), board.run(down, sender(sent))];
  await tick();
  assert.deepEqual(sent, [1, 2]);
  board.cancel(down);
  assert.deepEqual(bridge.calls.at(-1), ['sftp_cancel_transfer', { id: 3, transferId: 2 }]);
  // A download event with the upload's number does not touch the upload.
  board.finished('down', 1, { ok: true });
  assert.equal(up.state, 'running');
  board.finished('up', 1, { ok: true, cancelled: false });
  board.finished('down', 2, { ok: false, cancelled: true });
  await Promise.all(runs);
  assert.deepEqual([up.state, down.state], ['done', 'cancelled']);
});

test('failed and cancelled files go back to waiting on retry and run with a new number', async () => {
  const { board, changes } = setup();
  const f = board.add({ serverId: 1, direction: 'down', name: 'f' });
  const sent = [];
  let run = board.run(f, sender(sent));
  await tick();
  board.finished('down', 1, { ok: false, error: '[SFTP(3)] Permission denied', cancelled: false });
  await run;
  assert.equal(f.state, 'failed');
  assert.equal(f.error, '[SFTP(3)] Permission denied');
  assert.ok(isRetryable(f));

  assert.equal(board.retry(f), true);
  assert.equal(f.state, 'waiting');
  assert.equal(f.error, null);
  run = board.run(f, sender(sent));
  await tick();
  assert.deepEqual(sent, [1, 2]);
  assert.equal(board.retry(f), false, 'a running file cannot be retried');
  board.finished('down', 2, { ok: true, cancelled: false });
  await run;
  assert.equal(f.state, 'done');
  assert.equal(board.retry(f), false, 'nor a finished one');

  // Back to waiting, the target cannot be looked at: it fails with that text; a running file
  // is not failed this way.
  const g = board.add({ serverId: 1, direction: 'down', name: 'g' });
  board.cancel(g);
  board.retry(g);
  board.fail(g, '[SFTP(2)] No such file');
  assert.deepEqual([g.state, g.error], ['failed', '[SFTP(2)] No such file']);
  board.retry(g);
  const gRun = board.run(g, sender(sent));
  await tick();
  board.fail(g, 'ignored');
  assert.equal(g.state, 'running');
  board.finished('down', 3, { ok: true });
  await gRun;
  assert.deepEqual(changes.filter((c) => c.startsWith('f:')), ['f:waiting', 'f:running', 'f:failed', 'f:waiting', 'f:running', 'f:done']);

  // A command the core refuses fails the file with its text.
  const refused = board.add({ serverId: 1, direction: 'up', name: 'r' });
  await board.run(refused, async () => {
    throw 'SFTP 연결이 없습니다';
  });
  assert.deepEqual([refused.state, refused.error], ['failed', 'SFTP 연결이 없습니다']);
});

test('a core that cannot cancel leaves the file running and the button usable again', async () => {
  const { bridge, board } = setup({ cancelKnown: false });
  const f = board.add({ serverId: 2, direction: 'up', name: 'f' });
  const run = board.run(f, sender([]));
  await tick();
  board.cancel(f);
  assert.equal(f.cancelling, true);
  await tick();
  assert.equal(f.cancelling, false);
  assert.equal(f.state, 'running');
  board.cancel(f);
  assert.equal(bridge.calls.length, 2);
  board.finished('up', 1, { ok: true });
  await run;
  assert.equal(f.state, 'done');
});

test('a dead connection fails its running and waiting files, and their waiters, but no others', async () => {
  const { board } = setup();
  const running = board.add({ serverId: 5, direction: 'up', name: 'running' });
  const waiting = board.add({ serverId: 5, direction: 'up', name: 'waiting' });
  const done = board.add({ serverId: 5, direction: 'up', name: 'done' });
  const elsewhere = board.add({ serverId: 6, direction: 'down', name: 'elsewhere' });
  const sent = [];
  const first = board.run(done, sender(sent));
  await tick();
  board.finished('up', 1, { ok: true });
  await first;
  const run = board.run(running, sender(sent));
  const runElsewhere = board.run(elsewhere, sender(sent));
  await tick();

  board.failConnection(5, '연결이 끊어져 전송하지 못했습니다');
  await run;
  assert.deepEqual([running.state, running.error], ['failed', '연결이 끊어져 전송하지 못했습니다']);
  assert.equal(waiting.state, 'failed');
  assert.equal(done.state, 'done');
  assert.equal(elsewhere.state, 'running');
  // The late event of the failed transfer changes nothing.
  board.finished('up', 2, { ok: true });
  assert.equal(running.state, 'failed');
  board.finished('down', 3, { ok: true });
  await runElsewhere;
  assert.equal(elsewhere.state, 'done');
  assert.deepEqual(board.itemsOf(5).filter(isUnfinished), []);
});

test('progress with byte counts gives a speed; without them only the percentage moves', async () => {
  const { board, advance } = setup();
  const f = board.add({ serverId: 1, direction: 'down', name: 'big', size: 4_000_000 });
  const run = board.run(f, sender([]));
  await tick();
  board.progress(1, { pct: 0, done: 0, total: 4_000_000 });
  advance(500);
  assert.equal(board.progress(1, { pct: 25, done: 1_000_000, total: 4_000_000 }), f, 'progress names the file it moved');
  assert.equal(f.meter.rate(), 2_000_000);
  assert.equal(f.done, 1_000_000);
  board.finished('down', 1, { ok: true });
  await run;

  const old = board.add({ serverId: 1, direction: 'down', name: 'old core' });
  const oldRun = board.run(old, sender([]));
  await tick();
  board.progress(2, { pct: 40 });
  assert.equal(old.pct, 40);
  assert.equal(old.meter.rate(), null);
  assert.equal(old.total, null);
  board.finished('down', 2, { ok: true });
  await oldRun;
  assert.equal(board.progress(2, { pct: 90 }), null, 'a finished transfer takes no progress');
});

test('skipped entries are on the board finished; clearing keeps only what may be retried', () => {
  const { board } = setup();
  const skipped = board.add({ serverId: 4, direction: 'down', name: 'up', skipped: 'folderLink' });
  const failed = board.add({ serverId: 4, direction: 'down', name: 'x' });
  board.cancel(failed);
  assert.equal(skipped.state, 'skipped');
  assert.equal(board.unfinishedCount(4), 0);
  board.clearFinished(4);
  assert.deepEqual(board.itemsOf(4).map((i) => i.name), ['x']);
});

test('a batch whose rows nobody shows leaves the board alone; other rows of its server stay', () => {
  const { board } = setup();
  const tabRow = board.add({ serverId: 5, direction: 'up', name: 'from the tab' });
  const dropped = [board.add({ serverId: 5, direction: 'up', name: 'dropped' }), board.add({ serverId: 5, direction: 'up', name: 'skipped', skipped: 'special' })];
  board.forgetItems(dropped);
  assert.deepEqual(board.itemsOf(5), [tabRow]);
});
