// Transfers between the local disk and a server: plans run file by file over the server's SFTP
// connection, each file on the transfer board (and the tab's drawer), after the question about
// names the target folder already holds.
//
// A batch reports to a sink, never to a view it looks up: an SFTP tab's pane controller, or the
// notice of a drop onto a terminal. A sink has
//   serverId                  the server whose connection carries the files
//   status(pane, text)        a line of news for 'remote' or 'local'
//   progress(active, text)    the batch starts (with its first news) or ends
//   progressValue(pct)        the running file's percentage
//   fileStarted(name, index)  the next file of the batch is on its way
//   path(pane)                the folder the pane shows, or null
//   navigate(pane, folder)    lists the folder (resolves when drawn)
//   clearSelection(pane)
//   openTransfers()           shows the batch's rows
//   keepsRows                 whether the rows stay on the board once the batch has ended
import { invoke, listen } from '../workspace/bridge-client.js';
import { showToast } from '../workspace/helpers.js';
import { localJoin, remoteJoin } from '../workspace/paths.js';
import { chooseFiles } from '../workspace/file-chooser.js';
import { askOverwrite } from './overwrite-dialog.js';
import { decideNames, entriesForLocalPaths, listLocal, listRemote, localIndex, noteNewFolders, remoteIndex } from './transfer-listings.js';
import { selectionOf, tabOf } from './pane-parts.js';
import { inMultiSelection } from './selection.js';
import { createTransferBoard } from './transfer-board.js';
import { createConflictPolicy } from './transfer-names.js';
import { collectLocalUploadPlan, collectRemoteDownloadPlan, isSafeRemoteName } from './transfer-plan.js';
import { showDownloadToast } from './transfer-notices.js';
import { connectPanel, itemChanged } from './transfers-panel.js';
import {
  T,
  downloadFailed,
  downloadedCount,
  downloadedOne,
  downloadingFile,
  downloadingOne,
  itemCount,
  makingFolder,
  skippedEntry,
  unsafeRemoteName,
  uploadFailed,
  uploadedCount,
  uploadingFile,
} from './transfer-texts.js';

export const board = createTransferBoard({ invoke, onChange: itemChanged });

// --- Sending one file ----------------------------------------------------------------------------
function send(item) {
  const id = item.serverId;
  if (item.direction === 'up') {
    return (uploadId) => invoke('sftp_upload_file_async', { id, uploadId, localPath: item.localPath, remotePath: item.remotePath });
  }
  if (item.toDownloads) {
    return (downloadId) => invoke('sftp_download_to_downloads_async', { id, downloadId, remotePath: item.remotePath, filename: item.name });
  }
  return (downloadId) => invoke('sftp_download_to_async', { id, downloadId, remotePath: item.remotePath, localPath: item.localPath });
}

export function initTransfers() {
  listen('sftp-upload-finished', ({ payload: p }) => board.finished('up', p.uploadId, p));
  listen('sftp-download-finished', ({ payload: p }) => board.finished('down', p.downloadId, p));
  listen('sftp-upload-progress', ({ payload: p }) => transferProgress(p, p.uploadId));
  listen('sftp-download-progress', ({ payload: p }) => transferProgress(p, p.downloadId));
  connectPanel({
    board,
    cancel: (item) => board.cancel(item),
    cancelAll: (serverId) => board.cancelAll(serverId),
    retry: (item) => retryItem(item),
  });
}

function transferProgress(p, number) {
  board.progress(number, p)?.sink?.progressValue(p.pct);
}

// What the rest of the page needs of the board: the closing of a tab and the end of a connection.
export const unfinishedTransfers = (serverId) => board.unfinishedCount(serverId);
export const cancelTransfersOf = (serverId) => board.cancelAll(serverId);
export const failTransfersOf = (serverId, reason) => board.failConnection(serverId, reason);
export const forgetTransfersOf = (serverId) => board.forget(serverId);

function showSkips(skipped) {
  if (skipped.length) showToast(skipped.map((s) => skippedEntry(s.name, s.reason)).join('\n'), { type: 'error', duration: 6000 });
}

// Puts a batch on the board: its skipped entries as finished rows, its files waiting.
function boardBatch(sink, direction, plan, files) {
  const { serverId } = sink;
  if (sink.keepsRows) board.clearFinished(serverId);
  const skipped = plan.skipped.map((s) => board.add({ serverId, direction, sink, name: s.name, skipped: s.reason }));
  const items = files.map((f) => board.add({ serverId, direction, sink, ...f }));
  if (items.length || plan.skipped.length) sink.openTransfers();
  showSkips(plan.skipped);
  return { items, rows: [...skipped, ...items] };
}

// A sink that keeps no rows takes them off the board once its batch has ended.
function endBatch(sink, rows) {
  if (!sink.keepsRows && rows) board.forgetItems(rows);
}

// Runs the items one after another; a failure does not stop the rest, and a cancelled file is
// no failure. Resolves the first failure's text (or null) and the files sent.
async function runBatch(items, onStart) {
  let failure = null;
  const sent = [];
  for (const [index, item] of items.entries()) {
    if (item.state !== 'waiting') continue;
    onStart?.(item, index);
    await board.run(item, send(item));
    if (item.state === 'failed') failure ??= item.error;
    if (item.state === 'done') sent.push(item);
  }
  return { failure, sent };
}

// A failed or cancelled file sent again. It waits from the click on, through the question about
// its name (the listing may wait behind running transfers); kept back, it ends cancelled.
async function retryItem(item) {
  if (!board.retry(item)) return;
  const up = item.direction === 'up';
  let name;
  let folder = item.folder;
  try {
    if (!up && item.toDownloads) folder = await invoke('local_downloads_dir');
    const index = up ? remoteIndex(item.serverId) : localIndex();
    name = await createConflictPolicy(askOverwrite).decide(item.name, (n) => index.isTaken(folder, n));
  } catch (e) {
    board.fail(item, String(e));
    return;
  }
  if (name == null) {
    board.cancel(item);
    return;
  }
  item.name = name;
  if (up) item.remotePath = remoteJoin(folder, name);
  else item.localPath = localJoin(folder, name);
  await board.run(item, send(item));
  if (item.state !== 'done') return;
  const pane = up ? 'remote' : 'local';
  if (item.sink.path(pane) === folder) await item.sink.navigate(pane, folder);
}

// --- Plans ---------------------------------------------------------------------------------------
const emptyPlan = () => ({ dirs: [], files: [], skipped: [] });

// Resolves true when the plan ran to its end, false when it stopped before sending anything
// (nothing to send, or every file stayed behind) or failed without `throws`.
export async function uploadLocalEntries(sink, entries, remoteFolder, options = {}) {
  const { throws = false, clearSelection = false } = options;
  const { serverId } = sink;
  const items = (entries ?? []).filter((e) => e && e.name);
  if (items.length === 0) {
    sink.status('local', T.pickUpload);
    return false;
  }
  sink.status('remote', T.uploadPreparing);
  let plan;
  let sent = [];
  let failure = null;
  let rows = null;
  try {
    plan = emptyPlan();
    for (const entry of items) await collectLocalUploadPlan(entry, remoteFolder, listLocal, plan);
    const index = remoteIndex(serverId);
    await noteNewFolders(plan, index, (dir) => dir.remotePath);
    const files = (await decideNames(plan, index, createConflictPolicy(askOverwrite))).map((f) => ({ ...f, remotePath: remoteJoin(f.folder, f.name) }));
    if (files.length === 0 && plan.dirs.length === 0) {
      showSkips(plan.skipped);
      return false;
    }
    sink.progress(true, T.uploadPreparing);
    for (const dir of plan.dirs) {
      sink.status('remote', makingFolder(dir.name));
      await invoke('sftp_mkdir_all', { id: serverId, path: dir.remotePath });
    }
    const batch = boardBatch(sink, 'up', plan, files);
    rows = batch.rows;
    const queued = batch.items;
    ({ failure, sent } = await runBatch(queued, (item, index) => {
      sink.status('remote', uploadingFile(index + 1, queued.length, item.name));
      sink.fileStarted(item.name, index + 1);
    }));
  } catch (e) {
    failure = e;
  }
  endBatch(sink, rows);
  sink.progress(false);
  if (failure != null) {
    sink.status('remote', uploadFailed(failure));
    if (throws) throw failure;
    return false;
  }
  sink.status('remote', uploadedCount(sent.length + plan.dirs.length));
  if (clearSelection) sink.clearSelection('local');
  await sink.navigate('remote', sink.path('remote') ?? remoteFolder);
  return true;
}

// Downloads into `localFolder`; `toDownloads` sends single files through the downloads folder's
// own command, which keeps a server's name inside that folder.
export async function downloadRemoteEntriesToLocal(sink, entries, localFolder, options = {}) {
  const { refreshLocal = true, toast = false, clearSelection = false, toDownloads = false, statusPane = 'both' } = options;
  const { serverId } = sink;
  const items = (entries ?? []).filter(Boolean);
  if (items.length === 0) {
    sink.status('remote', T.pickDownload);
    return;
  }
  const status = (text) => {
    if (statusPane !== 'remote') sink.status('local', text);
    if (statusPane !== 'local') sink.status('remote', text);
  };
  status(T.downloadPreparing);
  let plan;
  let sent = [];
  let failure = null;
  let rows = null;
  try {
    plan = emptyPlan();
    for (const entry of items) await collectRemoteDownloadPlan(entry, localFolder, listRemote(serverId), plan);
    const index = localIndex();
    await noteNewFolders(plan, index, (dir) => dir.localPath);
    const files = (await decideNames(plan, index, createConflictPolicy(askOverwrite))).map((f) => ({
      ...f,
      localPath: localJoin(f.folder, f.name),
      toDownloads: toDownloads && f.folder === localFolder,
    }));
    if (files.length === 0 && plan.dirs.length === 0) {
      showSkips(plan.skipped);
      return;
    }
    sink.progress(true, T.downloadPreparing);
    for (const dir of plan.dirs) {
      sink.status('local', makingFolder(dir.name));
      await invoke('local_mkdir_all', { path: dir.localPath });
    }
    const batch = boardBatch(sink, 'down', plan, files);
    rows = batch.rows;
    const queued = batch.items;
    ({ failure, sent } = await runBatch(queued, (item, index) => {
      status(items.length === 1 && !plan.dirs.length ? downloadingOne(item.name) : downloadingFile(index + 1, queued.length, item.name));
    }));
  } catch (e) {
    failure = e;
  }
  endBatch(sink, rows);
  sink.progress(false);
  if (failure != null) {
    status(downloadFailed(failure));
    return;
  }
  const single = items.length === 1 && !plan.dirs.length && sent.length === 1;
  status(single ? downloadedOne(sent[0].name) : downloadedCount(sent.length + plan.dirs.length));
  if (clearSelection) sink.clearSelection('remote');
  if (refreshLocal) await sink.navigate('local', sink.path('local') || localFolder);
  if (toast && sent.length) showDownloadToast(single ? sent[0].name : itemCount(items.length));
}

// --- A tab's selections and rows ----------------------------------------------------------------
// These act on an SFTP tab and report to its pane controller.
const selectedEntries = (tab, pane) => [...selectionOf(tab, pane).values()];

export async function bulkUpload(serverId) {
  const tab = tabOf(serverId);
  if (!tab) return;
  const entries = selectedEntries(tab, 'local');
  if (entries.length === 0) {
    tab.panes.status('local', T.pickUpload);
    return;
  }
  await uploadLocalEntries(tab.panes, entries, tab.currentPath, { clearSelection: true });
}

export async function bulkDownload(serverId) {
  const tab = tabOf(serverId);
  if (!tab) return;
  const entries = selectedEntries(tab, 'remote');
  if (entries.length === 0) {
    tab.panes.status('remote', T.pickDownload);
    return;
  }
  let folder;
  try {
    folder = await invoke('local_downloads_dir');
  } catch (e) {
    tab.panes.status('remote', downloadFailed(e));
    return;
  }
  await downloadRemoteEntriesToLocal(tab.panes, entries, folder, { clearSelection: true, refreshLocal: false, toast: true });
}

async function bulkDownloadToLocal(tab, localFolder) {
  const entries = selectedEntries(tab, 'remote');
  if (entries.length === 0) return;
  await downloadRemoteEntriesToLocal(tab.panes, entries, localFolder, { clearSelection: true });
}

// --- Single downloads ----------------------------------------------------------------------------
export async function sftpDownload(serverId, entry) {
  const tab = tabOf(serverId);
  if (!tab) return;
  // The native side puts the name under the downloads folder as given; a server's name must
  // not point anywhere else.
  if (!isSafeRemoteName(entry.name)) {
    tab.panes.status('remote', downloadFailed(unsafeRemoteName(entry.name)));
    return;
  }
  let folder;
  try {
    folder = await invoke('local_downloads_dir');
  } catch (e) {
    tab.panes.status('remote', downloadFailed(e));
    return;
  }
  await downloadRemoteEntriesToLocal(tab.panes, [entry], folder, { refreshLocal: false, toast: true, toDownloads: true, statusPane: 'remote' });
}

export async function downloadRemoteToLocal(serverId, entry) {
  const tab = tabOf(serverId);
  if (!tab) return;
  const folder = tab.localPath || '.';
  if (inMultiSelection(tab, 'remote', entry.path)) {
    await bulkDownloadToLocal(tab, folder);
    return;
  }
  const known = (tab.remoteEntries ?? []).find((e) => e.path === entry.path);
  const single = !(known ?? entry).is_dir;
  await downloadRemoteEntriesToLocal(tab.panes, [known ?? entry], folder, single ? { statusPane: 'local' } : {});
}

// --- The upload button ---------------------------------------------------------------------------
export async function selectAndUploadLocalFiles(serverId, remoteFolder) {
  const paths = await chooseFiles({ title: T.chooseUploadTitle });
  const tab = tabOf(serverId);
  if (!tab || !paths || paths.length === 0) return;
  await uploadLocalEntries(tab.panes, await entriesForLocalPaths(paths), remoteFolder);
}
