// The DOM-free core of transfers: plans, the waiting room of queued transfers, progress values
// and the folder a dragged row lands in.
import { localJoin, remoteJoin } from '../workspace/paths.js';
import { unsafeRemoteName } from './transfer-texts.js';

// Numbers for queued transfers, counting up from 1.
export function createNumbers() {
  let seq = 1;
  return () => seq++;
}

// Queued transfers are numbered page-wide; each number waits for its own finished event.
// Uploads and downloads share `nextNumber`: a cancel names a transfer by its number alone.
export function createPendingTransfers(failText, nextNumber = createNumbers()) {
  const pending = new Map();
  return {
    pending,
    // Registers the next number before the command is sent, so a finished event that overtakes
    // the command's reply still finds its waiter.
    begin() {
      const number = nextNumber();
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

const emptyPlan = () => ({ dirs: [], files: [], skipped: [] });

// Why an entry stays out of a recursive transfer, or null: a link to a folder is not followed
// (it may lead back up the tree or out of it), and a socket, FIFO or device has no bytes to copy.
export function skipReason(entry) {
  if (entry.is_special) return 'special';
  if (entry.is_link && entry.is_dir) return 'folderLink';
  return null;
}

// Folders come before their contents. Local listings leave out dot-files, so hidden files inside
// uploaded folders stay behind. `folder` is where an entry lands: its target's parent.
export async function collectLocalUploadPlan(entry, remoteParent, listLocal, plan = emptyPlan()) {
  const reason = skipReason(entry);
  if (reason) {
    plan.skipped.push({ name: entry.name, path: entry.path, reason });
    return plan;
  }
  const remotePath = remoteJoin(remoteParent, entry.name);
  if (entry.is_dir) {
    plan.dirs.push({ remotePath, name: entry.name, folder: remoteParent });
    for (const child of await listLocal(entry.path)) {
      await collectLocalUploadPlan(child, remotePath, listLocal, plan);
    }
  } else {
    plan.files.push({ localPath: entry.path, remotePath, name: entry.name, folder: remoteParent, size: entry.size ?? null });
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
  const reason = skipReason(entry);
  if (reason) {
    plan.skipped.push({ name: entry.name, path: entry.path, reason });
    return plan;
  }
  const localPath = localJoin(localParent, entry.name);
  if (entry.is_dir) {
    plan.dirs.push({ localPath, name: entry.name, folder: localParent });
    for (const child of await listRemote(entry.path)) {
      await collectRemoteDownloadPlan(child, localPath, listRemote, plan);
    }
  } else {
    plan.files.push({ remotePath: entry.path, localPath, name: entry.name, folder: localParent, size: entry.size ?? null });
  }
  return plan;
}

// The folder a row dropped on a directory row lands in: the pane's directory joined with the
// row's label in that directory's own separator.
export function dropFolder(currentDir, label) {
  const dir = String(currentDir ?? '');
  const sep = dir.includes('/') ? '/' : '\\';
  return `${dir.replace(/[/\\]+$/, '')}${sep}${label}`;
}
