// SFTP tabs: opening (with the login choice and reuse), activation, closing, and the end of a
// tab's connection.
import { invoke, listen } from '../workspace/bridge-client.js';
import { confirmDialog, esc, showToast } from '../workspace/helpers.js';
import { hidePlaceholder, showPlaceholder } from '../workspace/panes.js';
import { isTerminalId, state } from '../workspace/state.js';
import { startSftpTabDrag } from '../workspace/tab-drag.js';
import { buildTabMarkup } from '../workspace/tab-title.js';
import { activateTab, panelHooks, sftpHooks, tabHooks } from '../workspace/terminal-tabs.js';
import { connectionArgs } from '../catalogue/connection-args.js';
import { syncTreeStatus } from '../catalogue/tree.js';
import { showUserPicker } from '../catalogue/user-picker.js';
import { T, connectFailed, listFailed } from './browser-texts.js';
import { createBrowserView, localNavigate, setLocalStatus, setRemoteStatus, sftpNavigate, showListMessage } from './browser-view.js';
import { listOf, part } from './pane-parts.js';
import { createReleasedConnections } from './released-connections.js';
import { T as TT, closeWithTransfers } from './transfer-texts.js';
import { cancelTransfersOf, failTransfersOf, forgetTransfersOf, unfinishedTransfers } from './transfers.js';

export const sftpTabId = (serverId) => `s:${serverId}`;

export function activeSftpId() {
  const id = state.activeTabId;
  return typeof id === 'string' && id.startsWith('s:') ? Number(id.slice(2)) : null;
}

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
function connectionEnded(serverId) {
  if (released.claim(serverId)) return;
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  failTransfersOf(serverId, TT.connectionGone);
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
  if (!creds) return { label: null, user: server.user, auth_type: server.auth_type, password: server.password ?? null, key_path: server.key_path ?? null };
  return {
    label: creds.label ?? null,
    user: creds.user ?? null,
    auth_type: creds.auth_type ?? null,
    password: creds.password ?? null,
    key_path: creds.key_path ?? null,
  };
}

function choosePane() {
  const id = state.activeTabId;
  const active = isTerminalId(id) ? state.tabs.get(id) : state.sftpTabs.get(activeSftpId());
  return active && state.panes.has(active.paneId) ? active.paneId : 1;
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
    else if (state.tabDragOccurred) state.tabDragOccurred = false;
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
    _progressToast: null,
    _progressTimer: null,
  };
  state.sftpTabs.set(server.id, tab);
  part(tab, 'reconnect')?.addEventListener('click', () => {
    if (state.sftpTabs.get(server.id) === tab) reconnect(tab);
  });
  activateSftpTab(server.id);
  hidePlaceholder(paneId);
  await showLocalHome(server.id);
  if (state.sftpTabs.get(server.id) !== tab) return;
  await startConnection(tab);
}

// --- Activation and closing ----------------------------------------------------------------------
function deactivateSftpTabsOfPane(paneId) {
  for (const tab of state.sftpTabs.values()) {
    if (tab.paneId !== paneId) continue;
    tab.tabEl?.classList.remove('active');
    tab.containerEl?.classList.remove('active');
  }
}

export function activateSftpTab(serverId) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab?.tabEl) return;
  state.activeTabId = sftpTabId(serverId);
  // The panels live in pane 1's body: a tab shown in another pane leaves them as they are.
  if (tab.paneId === 1) panelHooks.deactivatePanels();
  for (const term of state.tabs.values()) {
    if (term.paneId !== tab.paneId) continue;
    term.tabEl.classList.remove('active');
    term.containerEl.classList.remove('active');
    if (term.opened) term.term.options.cursorBlink = false;
  }
  deactivateSftpTabsOfPane(tab.paneId);
  tab.tabEl.classList.add('active');
  tab.containerEl.classList.add('active');
  hidePlaceholder(tab.paneId);
  syncTreeStatus();
}

function activateFirstSftpTab() {
  const first = [...state.sftpTabs.entries()].find(([, t]) => t.tabEl);
  if (!first) return false;
  activateSftpTab(first[0]);
  return true;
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
  tab.tabEl?.remove();
  tab.containerEl?.remove();
  state.sftpTabs.delete(serverId);

  const paneId = tab.paneId;
  const remaining = [
    ...[...state.tabs.entries()].filter(([, t]) => t.paneId === paneId).map(([id]) => () => activateTab(id)),
    ...[...state.sftpTabs.entries()].filter(([, t]) => t.paneId === paneId && t.tabEl).map(([id]) => () => activateSftpTab(id)),
  ];
  if (state.activeTabId === sftpTabId(serverId)) {
    state.activeTabId = null;
    if (remaining.length) remaining.at(-1)();
    else showPlaceholder(paneId);
  } else if (paneId !== 1 && remaining.length === 0) {
    showPlaceholder(paneId);
  }
  syncTreeStatus();
}

// Resolves false when the user keeps the tab because of its unfinished transfers.
export async function closeSftpTab(serverId) {
  const count = unfinishedTransfers(serverId);
  if (count > 0 && !(await confirmDialog(closeWithTransfers(count), TT.cancelAndClose))) return false;
  removeTab(serverId);
  return true;
}

export function initSftpTabs() {
  tabHooks.deactivateSftpTabsOfPane = deactivateSftpTabsOfPane;
  sftpHooks.activateFirstSftpTab = activateFirstSftpTab;
  sftpHooks.activateSftpTab = activateSftpTab;
  listen('sftp-disconnected', (e) => connectionEnded(Number(e.payload)));
}
