// The transfers of every SFTP connection, file by file: waiting, running, done, failed, cancelled
// or skipped. Free of the DOM; the bridge comes in as `invoke`, the clock as `now`, and `onChange`
// hears of every item that changed.
import { createNumbers, createPendingTransfers, runQueued } from './transfer-plan.js';
import { createRateMeter } from './transfer-rate.js';
import { T } from './transfer-texts.js';

const UNFINISHED = new Set(['waiting', 'running']);
const RETRYABLE = new Set(['failed', 'cancelled']);

export const isUnfinished = (item) => UNFINISHED.has(item.state);
export const isRetryable = (item) => RETRYABLE.has(item.state);

export function createTransferBoard({ invoke, now = () => Date.now(), onChange = () => {} }) {
  const numbers = createNumbers();
  const queues = {
    up: createPendingTransfers(T.uploadFailedBare, numbers),
    down: createPendingTransfers(T.downloadFailedBare, numbers),
  };
  const items = [];
  // Running items by their transfer number (unique across both directions).
  const running = new Map();
  let keys = 1;

  const change = (item) => onChange(item);

  // `fields`: serverId, direction ('up' | 'down'), name, size, and whatever the caller needs to
  // send it again; a `skipped` reason puts it on the board already finished.
  function add(fields) {
    const item = { ...fields, key: keys++, state: fields.skipped ? 'skipped' : 'waiting', error: null, number: null, done: 0, total: fields.size ?? null, meter: null };
    items.push(item);
    change(item);
    return item;
  }

  function finish(item, state, error = null) {
    if (item.number != null) running.delete(item.number);
    item.state = state;
    item.error = error;
    item.cancelling = false;
    change(item);
  }

  // Sends a waiting item with `send(number)` and resolves once it has ended, whatever the outcome
  // (read it from `item.state`). An item cancelled or failed while waiting is not sent.
  async function run(item, send) {
    if (item.state !== 'waiting') return item;
    item.state = 'running';
    item.done = 0;
    item.meter = createRateMeter();
    change(item);
    try {
      await runQueued(queues[item.direction], (number) => {
        item.number = number;
        running.set(number, item);
        return send(number);
      });
      if (item.state === 'running') finish(item, 'done');
    } catch (error) {
      if (item.state === 'running') finish(item, 'failed', String(error));
    }
    return item;
  }

  // A progress event: `done` and `total` are bytes; without them the item keeps its percentage only.
  // Returns the running item it was for, or null.
  function progress(number, { pct, done, total }) {
    const item = running.get(number);
    if (!item || item.state !== 'running') return null;
    item.pct = pct;
    if (Number.isFinite(total)) item.total = total;
    if (Number.isFinite(done)) {
      item.done = done;
      item.meter.add(done, now());
    }
    change(item);
    return item;
  }

  // A finished event of `direction` ('up' | 'down'); settles the waiter of `run` too.
  function finished(direction, number, { ok, error, cancelled }) {
    const item = running.get(number);
    if (item?.direction === direction && item.state === 'running') {
      if (cancelled) finish(item, 'cancelled');
      else if (ok) finish(item, 'done');
      else finish(item, 'failed', error || (direction === 'up' ? T.uploadFailedBare : T.downloadFailedBare));
    }
    queues[direction].settle(number, ok, error);
  }

  // A waiting item is dropped at once; a running one is asked to stop and ends with its finished
  // event. A core that cannot cancel leaves it running.
  function cancel(item) {
    if (item.state === 'waiting') {
      finish(item, 'cancelled');
      return;
    }
    if (item.state !== 'running' || item.cancelling) return;
    item.cancelling = true;
    change(item);
    invoke('sftp_cancel_transfer', { id: item.serverId, transferId: item.number }).catch(() => {
      item.cancelling = false;
      change(item);
    });
  }

  // A waiting item that cannot be sent (its target could not be looked at).
  function fail(item, reason) {
    if (item.state === 'waiting') finish(item, 'failed', reason);
  }

  // Puts a failed or cancelled item back to waiting; false when it is not one.
  function retry(item) {
    if (!isRetryable(item)) return false;
    item.state = 'waiting';
    item.error = null;
    item.number = null;
    item.done = 0;
    item.pct = 0;
    change(item);
    return true;
  }

  const of = (serverId) => items.filter((i) => i.serverId === serverId);

  return {
    add,
    run,
    progress,
    finished,
    cancel,
    fail,
    retry,
    itemsOf: of,
    unfinishedCount: (serverId) => of(serverId).filter(isUnfinished).length,
    cancelAll(serverId) {
      for (const item of of(serverId)) cancel(item);
    },
    // The connection is gone: nothing of it will finish. Its waiters fail with `reason`.
    failConnection(serverId, reason) {
      for (const item of of(serverId).filter(isUnfinished)) {
        const { number, direction, state } = item;
        finish(item, 'failed', reason);
        if (state === 'running' && number != null) queues[direction].settle(number, false, reason);
      }
    },
    // Drops the finished items of a server that need nothing more (done or skipped).
    clearFinished(serverId) {
      for (let i = items.length - 1; i >= 0; i--) {
        if (items[i].serverId === serverId && (items[i].state === 'done' || items[i].state === 'skipped')) items.splice(i, 1);
      }
    },
    // Drops the given items, finished ones of a batch whose rows nobody shows.
    forgetItems(gone) {
      const drop = new Set(gone);
      for (let i = items.length - 1; i >= 0; i--) if (drop.has(items[i])) items.splice(i, 1);
    },
    forget(serverId) {
      for (let i = items.length - 1; i >= 0; i--) if (items[i].serverId === serverId) items.splice(i, 1);
    },
  };
}
