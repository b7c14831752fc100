// Transfers between the local disk and a server: plans run file by file over the server's SFTP
// connection, each file on the transfer board (and the tab's drawer), after the question about
// names the target folder already holds; progress on the pane's track or a floating notice.
import { invoke, listen } from '../workspace/bridge-client.js';
import { showToast } from '../workspace/helpers.js';
import { localJoin, remoteJoin } from '../workspace/paths.js';
import { state } from '../workspace/state.js';
import { chooseFiles } from '../workspace/file-chooser.js';
import { localNavigate, setLocalStatus, setRemoteStatus, sftpNavigate } from './browser-view.js';
import { askOverwrite } from './overwrite-dialog.js';
import { decideNames, entriesForLocalPaths, listLocal, listRemote, localIndex, noteNewFolders, remoteIndex } from './transfer-listings.js';
import { part, selectionOf } from './pane-parts.js';
import { clearSelection as clearPaneSelection, inMultiSelection } from './selection.js';
import { createTransferBoard } from './transfer-board.js';
import { createConflictPolicy } from './transfer-names.js';
import { clampPct, collectLocalUploadPlan, collectRemoteDownloadPlan, isSafeRemoteName } from './transfer-plan.js';
import { showDownloadToast, showUploadProgressToast } from './transfer-notices.js';
import { connectPanel, itemChanged, openPanel } from './transfers-panel.js';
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

export { showDownloadToast, showUploadProgressToast };

const PROGRESS_HOLD_MS = 600;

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
  board.progress(number, p);
  setRemoteProgressValue(p.id, p.pct);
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
function boardBatch(serverId, direction, plan, files) {
  board.clearFinished(serverId);
  for (const s of plan.skipped) board.add({ serverId, direction, name: s.name, skipped: s.reason });
  const items = files.map((f) => board.add({ serverId, direction, ...f }));
  if (items.length || plan.skipped.length) openPanel(serverId);
  showSkips(plan.skipped);
  return items;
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
  const tab = state.sftpTabs.get(item.serverId);
  if (!tab || item.state !== 'done') return;
  if (up && tab.currentPath === folder) await sftpNavigate(item.serverId, folder);
  if (!up && tab.localPath === folder) await localNavigate(item.serverId, folder);
}

// --- Progress ------------------------------------------------------------------------------------

export function setRemoteProgressValue(serverId, pct) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  if (tab._progressToast) {
    tab._progressToast.update(pct);
    return;
  }
  const track = part(tab, 'remote-progress');
  const bar = part(tab, 'remote-progress-bar');
  const text = part(tab, 'remote-progress-pct');
  if (!track || !bar || !text) return;
  const value = clampPct(pct);
  track.classList.remove('hidden');
  text.classList.remove('hidden');
  bar.classList.remove('running');
  bar.style.width = `${value}%`;
  text.textContent = `${value}%`;
}

export function setRemoteProgress(serverId, active, readyText = T.preparing) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  clearTimeout(tab._progressTimer);
  tab._progressTimer = null;
  const track = part(tab, 'remote-progress');
  const bar = part(tab, 'remote-progress-bar');
  const text = part(tab, 'remote-progress-pct');
  if (active) {
    setRemoteStatus(serverId, readyText);
    if (!track || !bar || !text) return;
    track.classList.remove('hidden');
    text.classList.remove('hidden');
    text.textContent = '0%';
    bar.style.width = '';
    bar.classList.add('running');
    return;
  }
  if (!track || !bar || !text) return;
  bar.classList.remove('running');
  bar.style.width = '100%';
  text.textContent = '100%';
  tab._progressTimer = setTimeout(() => {
    tab._progressTimer = null;
    track.classList.add('hidden');
    text.classList.add('hidden');
    bar.style.width = '0%';
  }, PROGRESS_HOLD_MS);
}

// --- Plans ---------------------------------------------------------------------------------------
const emptyPlan = () => ({ dirs: [], files: [], skipped: [] });

// Resolves true when the plan ran to its end, false when it stopped before sending anything
// (nothing to send, or every file stayed behind) or failed without `throws`.
export async function uploadLocalEntries(serverId, entries, remoteFolder, options = {}) {
  const { onFileStart, refresh = true, throws = false, clearSelection = false } = options;
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return false;
  const items = (entries ?? []).filter((e) => e && e.name);
  if (items.length === 0) {
    setLocalStatus(serverId, T.pickUpload);
    return false;
  }
  setRemoteStatus(serverId, T.uploadPreparing);
  let plan;
  let sent = [];
  let failure = null;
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
    setRemoteProgress(serverId, true, T.uploadPreparing);
    for (const dir of plan.dirs) {
      setRemoteStatus(serverId, makingFolder(dir.name));
      await invoke('sftp_mkdir_all', { id: serverId, path: dir.remotePath });
    }
    const queued = boardBatch(serverId, 'up', plan, files);
    ({ failure, sent } = await runBatch(queued, (item, index) => {
      setRemoteStatus(serverId, uploadingFile(index + 1, queued.length, item.name));
      onFileStart?.(item.name, index + 1);
    }));
  } catch (e) {
    failure = e;
  }
  setRemoteProgress(serverId, false);
  if (failure != null) {
    setRemoteStatus(serverId, uploadFailed(failure));
    if (throws) throw failure;
    return false;
  }
  setRemoteStatus(serverId, uploadedCount(sent.length + plan.dirs.length));
  if (clearSelection) clearPaneSelection(serverId, 'local');
  if (refresh) await sftpNavigate(serverId, state.sftpTabs.get(serverId)?.currentPath ?? remoteFolder);
  return true;
}

// Downloads into `localFolder`; `toDownloads` sends single files through the downloads folder's
// own command, which keeps a server's name inside that folder.
export async function downloadRemoteEntriesToLocal(serverId, entries, localFolder, options = {}) {
  const { refreshLocal = true, toast = false, clearSelection = false, toDownloads = false, statusPane = 'both' } = options;
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  const items = (entries ?? []).filter(Boolean);
  if (items.length === 0) {
    setRemoteStatus(serverId, T.pickDownload);
    return;
  }
  const status = (text) => {
    if (statusPane !== 'remote') setLocalStatus(serverId, text);
    if (statusPane !== 'local') setRemoteStatus(serverId, text);
  };
  status(T.downloadPreparing);
  let plan;
  let sent = [];
  let failure = null;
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
    setRemoteProgress(serverId, true, T.downloadPreparing);
    for (const dir of plan.dirs) {
      setLocalStatus(serverId, makingFolder(dir.name));
      await invoke('local_mkdir_all', { path: dir.localPath });
    }
    const queued = boardBatch(serverId, 'down', plan, files);
    ({ failure, sent } = await runBatch(queued, (item, index) => {
      status(items.length === 1 && !plan.dirs.length ? downloadingOne(item.name) : downloadingFile(index + 1, queued.length, item.name));
    }));
  } catch (e) {
    failure = e;
  }
  setRemoteProgress(serverId, false);
  if (failure != null) {
    status(downloadFailed(failure));
    return;
  }
  const single = items.length === 1 && !plan.dirs.length && sent.length === 1;
  status(single ? downloadedOne(sent[0].name) : downloadedCount(sent.length + plan.dirs.length));
  if (clearSelection) clearPaneSelection(serverId, 'remote');
  if (refreshLocal) await localNavigate(serverId, state.sftpTabs.get(serverId)?.localPath || localFolder);
  if (toast && sent.length) showDownloadToast(single ? sent[0].name : itemCount(items.length));
}

// --- Selections ----------------------------------------------------------------------------------
const selectedEntries = (tab, pane) => [...selectionOf(tab, pane).values()];

export async function bulkUpload(serverId) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  const entries = selectedEntries(tab, 'local');
  if (entries.length === 0) {
    setLocalStatus(serverId, T.pickUpload);
    return;
  }
  await uploadLocalEntries(serverId, entries, tab.currentPath, { clearSelection: true });
}

export async function bulkDownload(serverId) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  const entries = selectedEntries(tab, 'remote');
  if (entries.length === 0) {
    setRemoteStatus(serverId, T.pickDownload);
    return;
  }
  let folder;
  try {
    folder = await invoke('local_downloads_dir');
  } catch (e) {
    setRemoteStatus(serverId, downloadFailed(e));
    return;
  }
  await downloadRemoteEntriesToLocal(serverId, entries, folder, { clearSelection: true, refreshLocal: false, toast: true });
}

export async function bulkDownloadToLocal(serverId, localFolder) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  const entries = selectedEntries(tab, 'remote');
  if (entries.length === 0) return;
  await downloadRemoteEntriesToLocal(serverId, entries, localFolder, { clearSelection: true });
}

// --- Single downloads ----------------------------------------------------------------------------
export async function sftpDownload(serverId, entry) {
  if (!state.sftpTabs.has(serverId)) return;
  // The native side puts the name under the downloads folder as given; a server's name must
  // not point anywhere else.
  if (!isSafeRemoteName(entry.name)) {
    setRemoteStatus(serverId, downloadFailed(unsafeRemoteName(entry.name)));
    return;
  }
  let folder;
  try {
    folder = await invoke('local_downloads_dir');
  } catch (e) {
    setRemoteStatus(serverId, downloadFailed(e));
    return;
  }
  await downloadRemoteEntriesToLocal(serverId, [entry], folder, { refreshLocal: false, toast: true, toDownloads: true, statusPane: 'remote' });
}

export async function downloadRemoteToLocal(serverId, entry) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  const folder = tab.localPath || '.';
  if (inMultiSelection(tab, 'remote', entry.path)) {
    await bulkDownloadToLocal(serverId, folder);
    return;
  }
  const known = (tab.remoteEntries ?? []).find((e) => e.path === entry.path);
  const single = !(known ?? entry).is_dir;
  await downloadRemoteEntriesToLocal(serverId, [known ?? entry], folder, single ? { statusPane: 'local' } : {});
}

// --- The upload button ---------------------------------------------------------------------------
export async function selectAndUploadLocalFiles(serverId, remoteFolder) {
  const paths = await chooseFiles({ title: T.chooseUploadTitle });
  if (!paths || paths.length === 0) return;
  await uploadLocalEntries(serverId, await entriesForLocalPaths(paths), remoteFolder);
}
