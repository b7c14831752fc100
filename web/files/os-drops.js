// Files dropped from the desktop: onto an SFTP tab they upload into its remote folder; onto a
// terminal they upload into the shell's working directory on that server.
import { ownLogin } from '../catalogue/connection-args.js';
import { FILE_DROP_EVENT, invoke, listen } from '../workspace/bridge-client.js';
import { state } from '../workspace/state.js';
import { detectTermCwd, termOverlay, termServerAtPoint } from '../workspace/terminal-tabs.js';
import { activeSftpId, letGoOfConnection, loginArgs } from './sftp-tab.js';
import { entriesForLocalPaths } from './transfer-listings.js';
import { uploadFailed } from './transfer-texts.js';
import { showUploadProgressToast } from './transfer-notices.js';
import { uploadLocalEntries } from './transfers.js';

function pointInside(el, x, y) {
  const r = el.getBoundingClientRect();
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Whenever an SFTP tab is active or only one exists, every drop in the window goes to an SFTP tab.
export function sftpIdAtPoint(x, y) {
  for (const [id, tab] of state.sftpTabs) {
    if (tab.containerEl?.classList.contains('active') && pointInside(tab.containerEl, x, y)) return id;
  }
  const active = activeSftpId();
  if (active != null && state.sftpTabs.has(active)) return active;
  if (state.sftpTabs.size === 1) return [...state.sftpTabs.keys()][0];
  return null;
}

const hasPosition = (p) => Number.isFinite(p?.x) && Number.isFinite(p?.y);

function showSftpOverlay(targetId) {
  for (const [id, tab] of state.sftpTabs) {
    tab.containerEl?.querySelector('.sftp-drop-overlay')?.classList.toggle('active', id === targetId);
  }
}

function terminalServers() {
  const servers = new Map();
  for (const tab of state.tabs.values()) servers.set(tab.server.id, tab.server);
  return [...servers.values()];
}

function hideAllOverlays() {
  showSftpOverlay(null);
  for (const server of terminalServers()) termOverlay(server, false);
}

function onEnter(p) {
  const target = hasPosition(p) ? sftpIdAtPoint(p.x, p.y) : activeSftpId();
  if (target != null) {
    showSftpOverlay(target);
    return;
  }
  if (!hasPosition(p)) return;
  const server = termServerAtPoint(p.x, p.y);
  if (server) termOverlay(server, true);
}

function onOver(p) {
  const target = hasPosition(p) ? sftpIdAtPoint(p.x, p.y) : activeSftpId();
  showSftpOverlay(target);
  if (target != null || !hasPosition(p)) return;
  const atPoint = termServerAtPoint(p.x, p.y);
  for (const server of terminalServers()) termOverlay(server, server.id === atPoint?.id);
}

async function onDrop(p) {
  hideAllOverlays();
  const paths = (Array.isArray(p?.paths) ? p.paths : []).filter((s) => typeof s === 'string' && s);
  if (paths.length === 0) return;
  const target = hasPosition(p) ? sftpIdAtPoint(p.x, p.y) : sftpIdAtPoint(NaN, NaN);
  if (target != null) {
    const entries = await entriesForLocalPaths(paths);
    const tab = state.sftpTabs.get(target);
    if (tab) await uploadLocalEntries(tab.panes, entries, tab.currentPath);
    return;
  }
  const server = hasPosition(p) ? termServerAtPoint(p.x, p.y) : null;
  if (server) await uploadViaTerminal(server, paths);
}

const handlers = { enter: onEnter, over: onOver, leave: hideAllOverlays, drop: onDrop };

export function initOsDrops() {
  listen(FILE_DROP_EVENT, ({ payload }) => handlers[payload?.kind]?.(payload));
}

// The sink of a drop onto a terminal: its notice follows the files. When the server has an SFTP
// tab, the batch goes over that tab's connection and the tab hears the news and lists the folder
// the files went to, as after any upload of its own; its rows stay in the tab's drawer.
function terminalDropSink(server, notice, panes) {
  return {
    serverId: server.id,
    keepsRows: panes != null,
    status: (pane, text) => panes?.status(pane, text),
    progress: (active, text) => {
      if (active) panes?.status('remote', text);
    },
    progressValue: (pct) => notice.update(pct),
    fileStarted: (name, index) => notice.setFile(name, index),
    path: () => null,
    navigate: async (pane, folder) => panes?.navigate(pane, folder),
    clearSelection: () => {},
    openTransfers: () => {},
  };
}

// Uploads into the directory the server's terminal is in, over the tab's connection when the
// server has an SFTP tab, else over a connection made for this upload alone.
export async function uploadViaTerminal(server, paths) {
  const entries = await entriesForLocalPaths(paths);
  const notice = showUploadProgressToast(entries.length);
  if (entries.length > 0) notice.setFile(entries[0].name, 1);

  const tab = state.sftpTabs.get(server.id);
  if (tab) {
    const dir = await detectTermCwd(server, tab.currentPath);
    try {
      if (await uploadLocalEntries(terminalDropSink(server, notice, tab.panes), entries, dir, { throws: true })) notice.finish(dir);
      else notice.el.remove();
    } catch (e) {
      notice.error(uploadFailed(e));
    }
    return;
  }

  let connected = false;
  try {
    await invoke('sftp_connect', loginArgs(server, ownLogin(server)));
    connected = true;
    const dir = await detectTermCwd(server, '.');
    if (await uploadLocalEntries(terminalDropSink(server, notice, null), entries, dir, { throws: true })) notice.finish(dir);
    else notice.el.remove();
  } catch (e) {
    notice.error(uploadFailed(e));
  } finally {
    // The end of a connection made here is expected: it must not close a tab opened meanwhile.
    if (connected) letGoOfConnection(server.id);
    else await invoke('sftp_disconnect', { id: server.id }).catch(() => {});
  }
}
