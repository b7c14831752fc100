// Transfers between the local disk and a server: plans run file by file over the server's SFTP
// connection, progress on the pane's track or a floating notice, and the ways to start them.
import { invoke, listen } from '../workspace/bridge-client.js';
import { confirmDialog } from '../workspace/helpers.js';
import { pathBaseName } from '../workspace/paths.js';
import { state } from '../workspace/state.js';
import { chooseFiles } from '../workspace/file-chooser.js';
import { localNavigate, setLocalStatus, setRemoteStatus, sftpNavigate } from './browser-view.js';
import { part, selectionOf } from './pane-parts.js';
import { clearSelection as clearPaneSelection, inMultiSelection } from './selection.js';
import {
  clampPct,
  collectLocalUploadPlan,
  collectRemoteDownloadPlan,
  conflictingNames,
  createPendingTransfers,
  isSafeRemoteName,
  runQueued,
} from './transfer-plan.js';
import { showDownloadToast, showUploadProgressToast } from './transfer-notices.js';
import {
  T,
  downloadFailed,
  downloadedCount,
  downloadedOne,
  downloadingFile,
  downloadingOne,
  itemCount,
  makingFolder,
  overwriteQuestion,
  unsafeRemoteName,
  uploadFailed,
  uploadedCount,
  uploadingFile,
} from './transfer-texts.js';

export { showDownloadToast, showUploadProgressToast };

const PROGRESS_HOLD_MS = 600;

const pendingSftpUploads = createPendingTransfers(T.uploadFailedBare);
const pendingSftpDownloads = createPendingTransfers(T.downloadFailedBare);

// --- Queued transfers --------------------------------------------------------------------------
export function uploadLocalFileAsync(serverId, localPath, remotePath) {
  return runQueued(pendingSftpUploads, (uploadId) =>
    invoke('sftp_upload_file_async', { id: serverId, uploadId, localPath, remotePath }),
  );
}

export function downloadRemoteFileAsync(serverId, remotePath, localPath) {
  return runQueued(pendingSftpDownloads, (downloadId) =>
    invoke('sftp_download_to_async', { id: serverId, downloadId, remotePath, localPath }),
  );
}

export function downloadRemoteFileToDownloadsAsync(serverId, remotePath, filename) {
  return runQueued(pendingSftpDownloads, (downloadId) =>
    invoke('sftp_download_to_downloads_async', { id: serverId, downloadId, remotePath, filename }),
  );
}

export function initTransfers() {
  listen('sftp-upload-finished', ({ payload: p }) => pendingSftpUploads.settle(p.uploadId, p.ok, p.error));
  listen('sftp-download-finished', ({ payload: p }) => pendingSftpDownloads.settle(p.downloadId, p.ok, p.error));
  listen('sftp-upload-progress', ({ payload: p }) => setRemoteProgressValue(p.id, p.pct));
  listen('sftp-download-progress', ({ payload: p }) => setRemoteProgressValue(p.id, p.pct));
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
const listLocal = (path) => invoke('local_list', { path });
const listRemote = (serverId) => (path) => invoke('sftp_list', { id: serverId, path });

// Resolves true when the plan ran to its end, false when it stopped before sending anything
// (nothing to send, or the overwrite question refused) or failed without `throws`.
export async function uploadLocalEntries(serverId, entries, remoteFolder, options = {}) {
  const { onFileStart, refresh = true, throws = false, clearSelection = false } = options;
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return false;
  const items = (entries ?? []).filter((e) => e && e.name);
  if (items.length === 0) {
    setLocalStatus(serverId, T.pickUpload);
    return false;
  }
  const question = overwriteQuestion(conflictingNames(items, tab.remoteEntries));
  if (question && !(await confirmDialog(question, T.proceed))) return false;

  setRemoteProgress(serverId, true, T.uploadPreparing);
  let plan;
  try {
    plan = { dirs: [], files: [] };
    for (const entry of items) await collectLocalUploadPlan(entry, remoteFolder, listLocal, plan);
    for (const dir of plan.dirs) {
      setRemoteStatus(serverId, makingFolder(dir.name));
      await invoke('sftp_mkdir_all', { id: serverId, path: dir.remotePath });
    }
    const n = plan.files.length;
    for (const [index, file] of plan.files.entries()) {
      setRemoteStatus(serverId, uploadingFile(index + 1, n, file.name));
      onFileStart?.(file.name, index + 1);
      await uploadLocalFileAsync(serverId, file.localPath, file.remotePath);
    }
  } catch (e) {
    setRemoteProgress(serverId, false);
    setRemoteStatus(serverId, uploadFailed(e));
    if (throws) throw e;
    return false;
  }
  setRemoteProgress(serverId, false);
  setRemoteStatus(serverId, uploadedCount(plan.files.length + plan.dirs.length));
  if (clearSelection) clearPaneSelection(serverId, 'local');
  if (refresh) await sftpNavigate(serverId, state.sftpTabs.get(serverId)?.currentPath ?? remoteFolder);
  return true;
}

export async function downloadRemoteEntriesToLocal(serverId, entries, localFolder, options = {}) {
  const { refreshLocal = true, toast = false, clearSelection = false } = options;
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  const items = (entries ?? []).filter(Boolean);
  if (items.length === 0) {
    setRemoteStatus(serverId, T.pickDownload);
    return;
  }
  setRemoteProgress(serverId, true, T.downloadPreparing);
  let plan;
  try {
    plan = { dirs: [], files: [] };
    for (const entry of items) await collectRemoteDownloadPlan(entry, localFolder, listRemote(serverId), plan);
    for (const dir of plan.dirs) {
      setLocalStatus(serverId, makingFolder(dir.name));
      await invoke('local_mkdir_all', { path: dir.localPath });
    }
    const n = plan.files.length;
    for (const [index, file] of plan.files.entries()) {
      setLocalStatus(serverId, downloadingFile(index + 1, n, file.name));
      await downloadRemoteFileAsync(serverId, file.remotePath, file.localPath);
    }
  } catch (e) {
    setRemoteProgress(serverId, false);
    setLocalStatus(serverId, downloadFailed(e));
    setRemoteStatus(serverId, downloadFailed(e));
    return;
  }
  const total = plan.files.length + plan.dirs.length;
  setRemoteProgress(serverId, false);
  setLocalStatus(serverId, downloadedCount(total));
  setRemoteStatus(serverId, downloadedCount(total));
  if (clearSelection) clearPaneSelection(serverId, 'remote');
  if (refreshLocal) await localNavigate(serverId, state.sftpTabs.get(serverId)?.localPath || localFolder);
  if (toast) showDownloadToast(items.length === 1 ? items[0].name : itemCount(items.length));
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
export async function sftpDownload(serverId, entry, options = {}) {
  const { silent = false, manageProgress = false, respectSelection = false } = options;
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  if (respectSelection && inMultiSelection(tab, 'remote', entry.path)) {
    await bulkDownload(serverId);
    return;
  }
  setRemoteStatus(serverId, downloadingOne(entry.name));
  if (manageProgress) setRemoteProgress(serverId, true, T.downloadPreparing);
  try {
    // The native side puts the name under the downloads folder as given; a server's name must
    // not point anywhere else.
    if (!isSafeRemoteName(entry.name)) throw unsafeRemoteName(entry.name);
    await downloadRemoteFileToDownloadsAsync(serverId, entry.path, entry.name);
  } catch (e) {
    setRemoteProgress(serverId, false);
    setRemoteStatus(serverId, downloadFailed(e));
    throw e;
  }
  setRemoteProgress(serverId, false);
  setRemoteStatus(serverId, downloadedOne(entry.name));
  if (!silent) showDownloadToast(entry.name);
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
  if (known ? known.is_dir : entry.is_dir) {
    await downloadRemoteEntriesToLocal(serverId, [known ?? entry], folder);
    return;
  }
  setLocalStatus(serverId, downloadingOne(entry.name));
  setRemoteProgress(serverId, true, T.downloadPreparing);
  try {
    const [file] = (await collectRemoteDownloadPlan({ ...entry, is_dir: false }, folder, null)).files;
    await downloadRemoteFileAsync(serverId, file.remotePath, file.localPath);
  } catch (e) {
    setRemoteProgress(serverId, false);
    setLocalStatus(serverId, downloadFailed(e));
    return;
  }
  setRemoteProgress(serverId, false);
  setLocalStatus(serverId, downloadedOne(entry.name));
  await localNavigate(serverId, tab.localPath || folder);
}

// --- The upload button ---------------------------------------------------------------------------
export async function selectAndUploadLocalFiles(serverId, remoteFolder) {
  const paths = await chooseFiles({ title: T.chooseUploadTitle });
  if (!paths || paths.length === 0) return;
  const entries = paths
    .map((path) => ({ name: pathBaseName(path), path, is_dir: false }))
    .filter((e) => e.name);
  await uploadLocalEntries(serverId, entries, remoteFolder);
}
