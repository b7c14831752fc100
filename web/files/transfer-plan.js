// The DOM-free core of transfers: plans, the waiting room of queued transfers, progress values
// and the folder a dragged row lands in.
import { localJoin, remoteJoin } from '../workspace/paths.js';
import { unsafeRemoteName } from './transfer-texts.js';

// Queued transfers are numbered page-wide; each number waits for its own finished event.
export function createPendingTransfers(failText) {
  const pending = new Map();
  let seq = 1;
  return {
    pending,
    // Registers the next number before the command is sent, so a finished event that overtakes
    // the command's reply still finds its waiter.
    begin() {
      const number = seq++;
      const settled = new Promise((resolve, reject) => pending.set(number, { resolve, reject }));
      return { number, settled };
    },
    forget(number) {
      pending.delete(number);
    },
    // A finished event: settles the waiter of that number only; unknown numbers are ignored.
    settle(number, ok, error) {
      const waiter = pending.get(number);
      if (!waiter) return false;
      pending.delete(number);
      if (ok) waiter.resolve();
      else waiter.reject(error || failText);
      return true;
    },
  };
}

// Runs one queued transfer: `send(number)` queues it; resolves or rejects with its outcome.
export async function runQueued(transfers, send) {
  const { number, settled } = transfers.begin();
  // The waiter may be rejected before it is awaited; that must not count as unhandled.
  settled.catch(() => {});
  try {
    await send(number);
  } catch (e) {
    transfers.forget(number);
    throw e;
  }
  return settled;
}

// Progress values shown while a file is in flight: 1-99, anything unreadable as 1.
export function clampPct(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 1;
  return Math.min(99, Math.max(1, value));
}

const emptyPlan = () => ({ dirs: [], files: [] });

// Folders come before their contents. Local listings leave out dot-files, so hidden files inside
// uploaded folders stay behind.
export async function collectLocalUploadPlan(entry, remoteParent, listLocal, plan = emptyPlan()) {
  const remotePath = remoteJoin(remoteParent, entry.name);
  if (entry.is_dir) {
    plan.dirs.push({ remotePath, name: entry.name });
    for (const child of await listLocal(entry.path)) {
      await collectLocalUploadPlan(child, remotePath, listLocal, plan);
    }
  } else {
    plan.files.push({ localPath: entry.path, remotePath, name: entry.name });
  }
  return plan;
}

// A name from the server becomes part of a local path only when it names one entry inside the
// target folder.
export function isSafeRemoteName(name) {
  return typeof name === 'string' && name !== '' && name !== '.' && name !== '..' && !/[/\0]/.test(name);
}

export async function collectRemoteDownloadPlan(entry, localParent, listRemote, plan = emptyPlan()) {
  if (!isSafeRemoteName(entry.name)) throw unsafeRemoteName(entry.name);
  const localPath = localJoin(localParent, entry.name);
  if (entry.is_dir) {
    plan.dirs.push({ localPath, name: entry.name });
    for (const child of await listRemote(entry.path)) {
      await collectRemoteDownloadPlan(child, localPath, listRemote, plan);
    }
  } else {
    plan.files.push({ remotePath: entry.path, localPath, name: entry.name });
  }
  return plan;
}

// Entries whose names the remote listing already holds.
export function conflictingNames(entries, remoteEntries) {
  const taken = new Set((remoteEntries ?? []).map((e) => e.name));
  return entries.filter((e) => taken.has(e.name)).map((e) => e.name);
}

// The folder a row dropped on a directory row lands in: the pane's directory joined with the
// row's label in that directory's own separator.
export function dropFolder(currentDir, label) {
  const dir = String(currentDir ?? '');
  const sep = dir.includes('/') ? '/' : '\\';
  return `${dir.replace(/[/\\]+$/, '')}${sep}${label}`;
}
