// What the rows, menus and the selection bar do to files: new folder, rename, delete, copy path,
// a terminal in a folder, and the hand-over of transfers. News and new listings go through the
// tab's pane controller (`tab.panes`), never to the view itself.
import { invoke } from '../workspace/bridge-client.js';
import { confirmDialog, copyTextToClipboard, showToast } from '../workspace/helpers.js';
import { openMenu } from '../workspace/menu.js';
import { hasControlChars, remoteJoin, shellEscape } from '../workspace/paths.js';
import { openTab } from '../workspace/terminal-tabs.js';
import {
  T,
  controlCharPath,
  copyFailed,
  deleteFailed,
  deleteOfFailed,
  deleteOneQuestion,
  deleteSelectionQuestion,
  deletingOne,
  mkdirFailed,
  renameFailed,
} from './browser-texts.js';
import { askName } from './name-dialog.js';
import { listOf, selectionOf, tabOf } from './pane-parts.js';
import { clearSelection, inMultiSelection, updateBulkBar } from './selection.js';
import {
  bulkDownload,
  bulkUpload,
  downloadRemoteEntriesToLocal,
  downloadRemoteToLocal,
  sftpDownload,
  uploadLocalEntries,
} from './transfers.js';
import { downloadFailed } from './transfer-texts.js';

const remove = {
  remote: (serverId, path, isDir) => invoke('sftp_delete', { id: serverId, path, isDir }),
  local: (_serverId, path, isDir) => invoke('local_delete', { path, isDir }),
};

// The pane controller of the server's tab while that tab is open.
const panesOf = (serverId) => tabOf(serverId)?.panes ?? null;
const setStatus = (serverId, pane, text) => panesOf(serverId)?.status(pane, text);
const navigate = (serverId, pane, path) => panesOf(serverId)?.navigate(pane, path);

// --- New folder and rename -----------------------------------------------------------------------
export async function sftpMkdir(serverId, dir) {
  const name = await askName('mkdir-modal', T.newFolderName, { keepOpenWhenEmpty: true });
  if (!name) return;
  try {
    await invoke('sftp_mkdir', { id: serverId, path: remoteJoin(dir, name) });
  } catch (err) {
    setStatus(serverId, 'remote', mkdirFailed(err));
    return;
  }
  await navigate(serverId, 'remote', dir);
}

async function sftpRename(serverId, oldPath, oldName, dir) {
  const name = await askName('rename-modal', oldName);
  if (!name || name === oldName) return;
  const newPath = oldPath.slice(0, oldPath.lastIndexOf('/') + 1) + name;
  try {
    await invoke('sftp_rename', { id: serverId, oldPath, newPath });
  } catch (err) {
    setStatus(serverId, 'remote', renameFailed(err));
    return;
  }
  await navigate(serverId, 'remote', dir);
}

// --- Delete --------------------------------------------------------------------------------------
async function deleteEntry(serverId, pane, path, isDir, dir) {
  const tab = tabOf(serverId);
  if (!tab) return;
  if (inMultiSelection(tab, pane, path)) {
    await bulkDelete(serverId, pane);
    return;
  }
  if (!(await confirmDialog(deleteOneQuestion(pane, path, isDir)))) return;
  try {
    await remove[pane](serverId, path, isDir);
  } catch (err) {
    setStatus(serverId, pane, deleteFailed(err));
    return;
  }
  const now = tabOf(serverId);
  if (!now) return;
  selectionOf(now, pane).delete(path);
  updateBulkBar(serverId, pane);
  await navigate(serverId, pane, dir);
}

// Deletes a pane's selection one entry after another; a failure does not stop the others, and
// the last failure stays in the status line after the new listing.
export async function bulkDelete(serverId, pane) {
  const tab = tabOf(serverId);
  if (!tab) return;
  const entries = [...selectionOf(tab, pane).values()];
  if (entries.length === 0) return;
  if (!(await confirmDialog(deleteSelectionQuestion(pane, entries)))) return;
  let failure = null;
  for (const entry of entries) {
    setStatus(serverId, pane, deletingOne(entry.name));
    try {
      await remove[pane](serverId, entry.path, entry.is_dir);
    } catch (err) {
      failure = deleteOfFailed(entry.name, err);
      setStatus(serverId, pane, failure);
    }
  }
  const now = tabOf(serverId);
  if (!now) return;
  clearSelection(serverId, pane);
  await navigate(serverId, pane, now.panes.path(pane));
  if (failure) setStatus(serverId, pane, failure);
}

// --- Copy path and terminal ----------------------------------------------------------------------
export async function copyPath(path, serverId, pane) {
  const anchor = listOf(tabOf(serverId), pane);
  try {
    await copyTextToClipboard(path);
  } catch (err) {
    showToast(copyFailed(err), { type: 'error', anchor });
    return;
  }
  showToast(T.pathCopied, { type: 'ok', anchor });
}

// The command is typed into the shell: quoting cannot stop a control character (a carriage return
// ends the line, Ctrl-U erases it) from being read by the terminal as a key.
function openTerminalIn(serverId, path) {
  const tab = tabOf(serverId);
  if (!tab) return;
  if (hasControlChars(path)) {
    showToast(controlCharPath(path), { type: 'error', anchor: listOf(tab, 'remote') });
    return;
  }
  openTab(tab.server, null, `cd ${shellEscape(path)}`);
}

// --- Transfers handed to the transfer interface --------------------------------------------------
const quietly = (promise) => promise.catch(() => {});

async function downloadFolderToDownloads(serverId, entry) {
  let folder;
  try {
    folder = await invoke('local_downloads_dir');
  } catch (err) {
    setStatus(serverId, 'remote', downloadFailed(err));
    return;
  }
  const panes = panesOf(serverId);
  if (panes) await downloadRemoteEntriesToLocal(panes, [entry], folder, { refreshLocal: false, toast: true });
}

function downloadRow(serverId, entry) {
  const tab = tabOf(serverId);
  if (!tab) return;
  if (inMultiSelection(tab, 'remote', entry.path)) bulkDownload(serverId);
  else if (entry.is_dir) downloadFolderToDownloads(serverId, entry);
  else quietly(sftpDownload(serverId, entry));
}

function uploadRow(serverId, entry) {
  const tab = tabOf(serverId);
  if (!tab) return;
  if (inMultiSelection(tab, 'local', entry.path)) bulkUpload(serverId);
  else uploadLocalEntries(tab.panes, [entry], tab.currentPath);
}

// Double-click outside the row's buttons: folders open, files download (remote) or open (local).
export function openEntry(serverId, pane, entry) {
  if (entry.is_dir) navigate(serverId, pane, entry.path);
  else if (pane === 'remote') quietly(sftpDownload(serverId, entry));
  else quietly(invoke('open_local_path', { path: entry.path }));
}

// --- Row buttons and menus -----------------------------------------------------------------------
export function runRowAction(serverId, pane, action, entry, dir) {
  if (action === 'download') downloadRow(serverId, entry);
  else if (action === 'rename') sftpRename(serverId, entry.path, entry.name, dir);
  else if (action === 'upload') uploadRow(serverId, entry);
  else if (action === 'open') quietly(invoke('open_local_path', { path: entry.path }));
  else if (action === 'delete') deleteEntry(serverId, pane, entry.path, entry.is_dir, dir);
}

export function showRowMenu(x, y, serverId, pane, entry, dir) {
  const copy = { icon: '⌘', label: T.copyPath, run: () => copyPath(entry.path, serverId, pane) };
  const remove = { icon: '✕', label: T.remove, danger: true, run: () => deleteEntry(serverId, pane, entry.path, entry.is_dir, dir) };
  if (pane === 'local') {
    openMenu(null, [copy, '-', { icon: '↑', label: T.upload, run: () => uploadRow(serverId, entry) }, '-', remove], { x, y });
    return;
  }
  openMenu(null, [
    copy,
    '-',
    { icon: '✎', label: T.rename, run: () => sftpRename(serverId, entry.path, entry.name, dir) },
    ...(entry.is_dir ? ['-', { icon: '⌨', label: T.openTerminal, run: () => openTerminalIn(serverId, entry.path) }] : []),
    '-',
    { icon: '↓', label: T.download, run: () => downloadRemoteToLocal(serverId, entry) },
    '-',
    remove,
  ], { x, y });
}

export function showRemoteListMenu(x, y, serverId, dir) {
  openMenu(null, [{ icon: '•', label: T.newFolderItem, run: () => sftpMkdir(serverId, dir) }], { x, y });
}
