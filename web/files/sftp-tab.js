// SFTP tabs: opening (with the login choice and reuse), activation, closing, and the end of a
// tab's connection.
import { invoke, listen } from '../workspace/bridge-client.js';
import { confirmDialog, esc, showToast } from '../workspace/helpers.js';
import { hidePlaceholder } from '../workspace/panes.js';
import { state } from '../workspace/state.js';
import { startSftpTabDrag } from '../workspace/tab-drag.js';
import { buildTabMarkup } from '../workspace/tab-title.js';
import { sftpTab, tabs } from '../workspace/tabs.js';
import { connectionArgs, ownLogin } from '../catalogue/connection-args.js';
import { syncTreeStatus } from '../catalogue/tree.js';
import { showUserPicker } from '../catalogue/user-picker.js';
import { T, connectFailed, listFailed } from './browser-texts.js';
import { createBrowserView, createPaneController, localNavigate, setLocalStatus, setRemoteStatus, sftpNavigate, showListMessage } from './browser-view.js';
import { listOf, part } from './pane-parts.js';
import { createReleasedConnections } from './released-connections.js';
import { T as TT, closeWithTransfers } from './transfer-texts.js';
import { cancelTransfersOf, failTransfersOf, forgetTransfersOf, unfinishedTransfers } from './transfers.js';

export const activeSftpId = () => tabs.activeKey('sftp');

// --- Connections ---------------------------------------------------------------------------------
const released = createReleasedConnections();
// The tab records whose connection has been made.
const connectedTabs = new WeakSet();
// Per server, the last connection attempt. A new attempt waits for the one before it, so that an
// older connection can never register after, and replace, a newer one.
const lastAttempt = new Map();

// Ends a started connection the page no longer wants; its "sftp-disconnected" is expected.
export function letGoOfConnection(serverId) {
  released.release(serverId);
  invoke('sftp_disconnect', { id: serverId }).catch(() => {});
}

// The arguments of "sftp_connect" for a server and a login record: the connection is the server's.
export const loginArgs = (server, creds) => connectionArgs(server.id, server, creds);

// `path`: the remote folder to show once connected.
async function connect(tab, path) {
  const serverId = tab.server.id;
  if (state.sftpTabs.get(serverId) !== tab) return;
  let connected = false;
  let failure = null;
  try {
    await invoke('sftp_connect', loginArgs(tab.server, tab.creds));
    connected = true;
  } catch (err) {
    failure = err;
  }
  if (state.sftpTabs.get(serverId) !== tab) {
    // Closed or replaced while connecting: a connection made all the same is not wanted.
    if (connected) letGoOfConnection(serverId);
    return;
  }
  if (!connected) {
    setRemoteStatus(serverId, connectFailed(failure));
    showListMessage(listOf(tab, 'remote'), String(failure), true);
    return;
  }
  connectedTabs.add(tab);
  await sftpNavigate(serverId, path);
}

function startConnection(tab, path = '/') {
  const serverId = tab.server.id;
  setRemoteStatus(serverId, T.connecting);
  const run = () => connect(tab, path);
  const attempt = (lastAttempt.get(serverId) ?? Promise.resolve()).then(run, run);
  lastAttempt.set(serverId, attempt);
  const forget = () => {
    if (lastAttempt.get(serverId) === attempt) lastAttempt.delete(serverId);
  };
  attempt.then(forget, forget);
  return attempt;
}

// The tab's news that its connection is gone, with the offer to connect again.
function showDeadLink(tab) {
  const notice = part(tab, 'dead-link');
  if (!notice) return;
  notice.querySelector('.sftp-dead-link-text').textContent = T.deadLink;
  notice.classList.remove('hidden');
}

// A connection found dead leaves its tab with the news; what was being sent over it has failed.
// Without a tab, what was being sent is a drop onto a terminal, and it fails all the same.
function connectionEnded(serverId) {
  if (released.claim(serverId)) return;
  failTransfersOf(serverId, TT.connectionGone);
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  connectedTabs.delete(tab);
  showToast(T.connectionLost, { type: 'error' });
  showDeadLink(tab);
  setRemoteStatus(serverId, T.connectionLost);
}

// Connects the tab again and lists the folder it showed; a failed try keeps the offer.
async function reconnect(tab) {
  part(tab, 'dead-link')?.classList.add('hidden');
  await startConnection(tab, tab.currentPath || '/');
  if (state.sftpTabs.get(tab.server.id) === tab && !connectedTabs.has(tab)) showDeadLink(tab);
}

// --- Opening -------------------------------------------------------------------------------------
const loginKeys = ['user', 'auth_type', 'password', 'key_path'];
const sameLogin = (a, b) => loginKeys.every((k) => (a?.[k] ?? null) === (b?.[k] ?? null));

function loginRecord(server, creds) {
  if (!creds) return ownLogin(server);
  return {
    label: creds.label ?? null,
    user: creds.user ?? null,
    auth_type: creds.auth_type ?? null,
    password: creds.password ?? null,
    key_path: creds.key_path ?? null,
  };
}

// Beside the active tab; a panel tab lives in pane 1, which is where its neighbours open too.
function choosePane() {
  const active = tabs.activeTab();
  const paneId = active && tabs.paneOf(active);
  return paneId != null && state.panes.has(paneId) ? paneId : 1;
}

function createTabButton(server, creds) {
  const tabEl = document.createElement('div');
  tabEl.className = 'tab sftp-tab';
  tabEl.dataset.sftpId = String(server.id);
  const title = `${esc(server.name)} <span class="tab-user-badge">${esc(creds.label || creds.user)}</span>`;
  tabEl.innerHTML = buildTabMarkup('⇄', 'sftp', title);
  tabEl.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('.tab-close')) return;
    startSftpTabDrag(e, server.id);
  });
  tabEl.addEventListener('click', (e) => {
    if (e.target.closest('.tab-close')) closeSftpTab(server.id).catch(() => {});
    else activateSftpTab(server.id);
  });
  return tabEl;
}

async function showLocalHome(serverId) {
  let home;
  try {
    home = await invoke('local_home');
  } catch (err) {
    showListMessage(listOf(state.sftpTabs.get(serverId), 'local'), String(err), true);
    setLocalStatus(serverId, listFailed(err));
    return;
  }
  await localNavigate(serverId, home);
}

export async function openSftpTab(server, creds = null) {
  if (!creds && state.serverUsers.some((u) => u.server_id === server.id)) {
    showUserPicker(server, (picked) => openSftpTab(server, picked));
    return;
  }
  const login = loginRecord(server, creds);
  const existing = state.sftpTabs.get(server.id);
  if (existing) {
    if (sameLogin(existing.creds, login)) {
      activateSftpTab(server.id);
      return;
    }
    if (!(await closeSftpTab(server.id))) return;
  }
  const paneId = choosePane();
  const pane = state.panes.get(paneId);
  const tabEl = createTabButton(server, login);
  pane.tabBarEl.appendChild(tabEl);
  const view = createBrowserView(server.id);
  pane.containerEl.appendChild(view);
  const tab = {
    tabEl,
    containerEl: view,
    server,
    creds: login,
    paneId,
    currentPath: '/',
    localPath: '',
    remoteSelected: new Map(),
    localSelected: new Map(),
    remoteEntries: [],
    _progressTimer: null,
  };
  tab.panes = createPaneController(tab);
  state.sftpTabs.set(server.id, tab);
  tabs.add(sftpTab(server.id), paneId);
  part(tab, 'reconnect')?.addEventListener('click', () => {
    if (state.sftpTabs.get(server.id) === tab) reconnect(tab);
  });
  activateSftpTab(server.id);
  await showLocalHome(server.id);
  if (state.sftpTabs.get(server.id) !== tab) return;
  await startConnection(tab);
}

// --- Activation and closing ----------------------------------------------------------------------
export const activateSftpTab = (serverId) => tabs.activate(sftpTab(serverId));

function showSftpTab(serverId) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  tab.containerEl.classList.add('active');
  hidePlaceholder(tab.paneId);
}

function hideSftpTab(serverId) {
  state.sftpTabs.get(serverId)?.containerEl.classList.remove('active');
}

function removeTab(serverId) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  // Whatever the core still reports of them after this finds no waiter.
  cancelTransfersOf(serverId);
  failTransfersOf(serverId, TT.cancelled);
  forgetTransfersOf(serverId);
  if (connectedTabs.has(tab)) letGoOfConnection(serverId);
  else invoke('sftp_disconnect', { id: serverId }).catch(() => {});
  clearTimeout(tab._progressTimer);
  tab.tabEl.remove();
  tab.containerEl.remove();
  state.sftpTabs.delete(serverId);
  tabs.remove(sftpTab(serverId));
  syncTreeStatus();
}

// Resolves false when the user keeps the tab because of its unfinished transfers.
export const closeSftpTab = (serverId) => tabs.close(sftpTab(serverId)) ?? Promise.resolve(false);

async function confirmAndRemove(serverId) {
  const count = unfinishedTransfers(serverId);
  if (count > 0 && !(await confirmDialog(closeWithTransfers(count), TT.cancelAndClose))) return false;
  removeTab(serverId);
  return true;
}

export function initSftpTabs() {
  tabs.registerTabKind('sftp', {
    activate: showSftpTab,
    deactivate: hideSftpTab,
    close: confirmAndRemove,
    button: (serverId) => state.sftpTabs.get(serverId)?.tabEl,
  });
  listen('sftp-disconnected', (e) => connectionEnded(Number(e.payload)));
}
