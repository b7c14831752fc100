// Terminal tabs: opening, activation, closing, the session output router, sizing, and the
// look-ups the transfer interface uses to drop files onto a terminal.
import { invoke, listen } from './bridge-client.js';
import { buildTabMarkup, terminalTabTitle } from './tab-title.js';
import { buildTermTheme, colorWithOpacity } from './term-settings.js';
import { hidePlaceholder } from './panes.js';
import { imeLetsThrough } from './ime-filter.js';
import { WriteQueue } from './write-queue.js';
import { HiddenOutput } from './hidden-output.js';
import { state } from './state.js';
import { startTabDrag } from './tab-drag.js';
import { tabs, terminalTab } from './tabs.js';
import { applyUnicode11Addon, attachCustomScrollbar, installTerminalHabits, installTerminalInput } from './terminal-view.js';
import { setTreeItemConnecting, syncTreeStatus } from '../catalogue/tree.js';
import { showUserPicker } from '../catalogue/user-picker.js';
import { recordConnection } from '../catalogue/recent.js';
import { broadcastTargets } from './broadcast.js';
import { logWantedFor, sessionLogMenuItems, startSessionLog, stopSessionLog } from './session-log.js';
import { connectionArgs, ownLogin } from '../catalogue/connection-args.js';
import { LOCAL_SHELL, isLocalSession } from '../catalogue/local-session.js';
import { dropQuestions } from './askpass-dialog.js';
import { isApplePlatform, showToast } from './helpers.js';
import { LOGGED_IN_OSC, endLines, reconnectDelay } from './reconnect.js';

export const HIDDEN_BUFFER_CHARS = 262144;
// The command key stands for a terminal on Apple platforms only.
const TERMINAL_GLYPH = isApplePlatform() ? '⌘' : '>_';
const PENDING_COMMAND_QUIET_MS = 300;
const CLOSE_AFTER_END_MS = 1500;

function serverUsersOf(serverId) {
  return state.serverUsers.filter((u) => u.server_id === serverId);
}

// --- Output acknowledgement -------------------------------------------------------------------
// The session stops reading its terminal while too much output is unacknowledged, so that a
// flood waits in the pseudo-terminal (where Ctrl-C reaches it) instead of in the page.
const unacked = new Map();
let ackScheduled = false;
function acknowledge(id, count) {
  if (count <= 0) return;
  unacked.set(id, (unacked.get(id) ?? 0) + count);
  if (ackScheduled) return;
  ackScheduled = true;
  setTimeout(() => {
    ackScheduled = false;
    for (const [tid, n] of unacked) invoke('ack_terminal_output', { id: tid, count: n }).catch(() => {});
    unacked.clear();
  }, 0);
}

// Text of our own, and output that was already acknowledged, goes behind what is waiting,
// including what arrived while the tab was hidden.
const writeInOrder = (tab, text) => tab.writes.push([tab.hiddenOutput.take(), text]);

const flushHidden = (tab) => tab.writes.push(tab.hiddenOutput.take());

// Output of one batch of events is gathered per terminal and goes to its write queue at once, so
// that text arriving as many small pieces is joined into one write (each write into xterm.js has
// a cost of its own). A piece is text, or in browser mode the text's UTF-8 bytes, already merged
// on the native side, with its length in `units` (what is acknowledged).
const arrived = new Map();
let arrivedFlushQueued = false;
const decoder = new TextDecoder();

export function routeOutput({ id, data, units = data.length }) {
  const held = arrived.get(id);
  if (held) {
    held.pieces.push(data);
    held.units += units;
  } else {
    arrived.set(id, { pieces: [data], units });
  }
  if (arrivedFlushQueued) return;
  arrivedFlushQueued = true;
  queueMicrotask(() => {
    arrivedFlushQueued = false;
    const batch = [...arrived];
    arrived.clear();
    for (const [tid, { pieces, units }] of batch) writeOutput(tid, pieces, units);
  });
}

function writeOutput(id, pieces, units) {
  const tab = state.tabs.get(id);
  if (!tab) return;
  if (tab.containerEl.classList.contains('active')) {
    tab.writes.push([tab.hiddenOutput.take(), ...pieces], units);
  } else {
    for (const piece of pieces) tab.hiddenOutput.push(typeof piece === 'string' ? piece : decoder.decode(piece));
    acknowledge(id, units);
  }
  typePendingWhenQuiet(tab);
}

// A command to type once the shell is ready: a remote session's after its login (what is typed
// while the client logs in is lost), and once the output has been quiet for a moment.
function typePendingWhenQuiet(tab) {
  if (tab._pendingCmd == null || tab.awaitingLogin) return;
  clearTimeout(tab._pendingCmdTimer);
  tab._pendingCmdTimer = setTimeout(() => {
    const cmd = tab._pendingCmd;
    tab._pendingCmd = null;
    if (cmd != null && state.tabs.get(tab.sessionId) === tab) {
      invoke('write_to_server', { id: tab.sessionId, data: `${cmd}\n` }).catch(() => {});
    }
  }, PENDING_COMMAND_QUIET_MS);
}

// --- Ending and reconnecting -----------------------------------------------------------------
// A normal end closes the tab. A session that never logged in (refused, unknown host, denied)
// keeps its tab with the client's message and offers Enter to try again and Esc to close. One
// that was logged in and lost its connection tries again by itself when the setting says so,
// each try announced; any key stops the tries and makes the offer.
function sessionEnded({ id, reason }) {
  const tab = state.tabs.get(id);
  if (!tab) return;
  dropQuestions(id);
  if (reason === 'closed') {
    writeInOrder(tab, endLines.closed);
    tab.ending = { closing: setTimeout(() => closeTab(id), CLOSE_AFTER_END_MS) };
    return;
  }
  if (reason === 'dropped') {
    writeInOrder(tab, endLines.dropped);
    tab.tries = 0;
  }
  const retrying = reason === 'dropped' || tab.tries > 0;
  if (retrying && state.termSettings.autoReconnect) scheduleReconnect(tab);
  else offerReconnect(tab);
  syncTreeStatus();
}

function offerReconnect(tab) {
  tab.tries = 0;
  writeInOrder(tab, endLines.offer);
  tab.ending = { offered: true };
}

function scheduleReconnect(tab) {
  const n = tab.tries + 1;
  const seconds = reconnectDelay(n);
  if (seconds == null) {
    offerReconnect(tab);
    return;
  }
  tab.tries = n;
  writeInOrder(tab, endLines.waiting(n, seconds));
  tab.ending = {
    timer: setTimeout(() => {
      if (state.tabs.get(tab.sessionId) !== tab) return;
      writeInOrder(tab, endLines.trying(n));
      reconnect(tab);
    }, seconds * 1000),
  };
}

function reconnect(tab) {
  tab.ending = null;
  connectSession(tab);
}

// Keys while the session is over: they answer the offer or stop the tries, and never reach a
// session.
function answerEnding(tab, data) {
  const { ending } = tab;
  if (ending.timer) {
    clearTimeout(ending.timer);
    offerReconnect(tab);
  } else if (ending.offered && data === '\r') {
    tab.tries = 0;
    reconnect(tab);
  } else if (ending.offered && data === '\x1b') {
    closeTab(tab.sessionId);
  }
}

// The remote start command announces the login: tries made so far count no more.
function onLoggedIn(tab) {
  tab.tries = 0;
  tab.awaitingLogin = false;
  typePendingWhenQuiet(tab);
}

// --- Input -----------------------------------------------------------------------------------
// A paste the session cannot take (too much is still waiting for the program) is refused
// whole, with the reason.
function deliverInput(id, data) {
  const tab = state.tabs.get(id);
  if (tab?.ending) {
    answerEnding(tab, data);
    return;
  }
  invoke('write_to_server', { id, data }).catch((err) => {
    if (err) showToast(String(err));
  });
}

// What the user types or pastes into terminal `id`; with broadcast input on, the picked
// terminals get it too.
function sendInput(id, data) {
  deliverInput(id, data);
  for (const other of broadcastTargets(id)) deliverInput(other, data);
}

function forwardInput(id, term, data) {
  if (imeLetsThrough(term._imeAddonState, data, Date.now())) sendInput(id, data);
}

// --- Opening ---------------------------------------------------------------------------------
export async function openTab(server, creds = null, initialCommand = null) {
  if (!creds && serverUsersOf(server.id).length > 0) {
    showUserPicker(server, (picked) => openTab(server, picked, initialCommand));
    return;
  }
  const explicitLogin = Boolean(creds);
  const login = creds ?? ownLogin(server);
  const id = ++state.sessionCounter;

  const openOfServer = [...state.tabs.values()].filter((t) => t.server.id === server.id).length;
  const titleHtml = terminalTabTitle(server, login, explicitLogin, openOfServer);
  const paneId = paneForNewTab();
  const pane = state.panes.get(paneId);

  const tabEl = document.createElement('div');
  tabEl.className = 'tab';
  tabEl.dataset.sessionId = String(id);
  tabEl.innerHTML = buildTabMarkup(TERMINAL_GLYPH, isLocalSession(server) ? LOCAL_SHELL : 'ssh', titleHtml);
  pane.tabBarEl.appendChild(tabEl);
  tabEl.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('.tab-close')) return;
    startTabDrag(e, id);
  });
  tabEl.addEventListener('click', (e) => {
    if (e.target.closest('.tab-close')) closeTab(id);
    else activateTab(id);
  });

  const view = document.createElement('div');
  view.className = 'xterm-instance';
  view.style.setProperty('--terminal-bg', colorWithOpacity(state.termSettings.bgColor, state.termSettings.bgOpacity));
  view.innerHTML = '<div class="term-drop-overlay"><div class="term-drop-arrow">⬆</div><div>SFTP로 업로드</div></div>';
  pane.containerEl.appendChild(view);

  const s = state.termSettings;
  const term = new window.Terminal({
    allowProposedApi: true,
    allowTransparency: true,
    theme: buildTermTheme(s.bgColor, s.bgOpacity),
    fontFamily: s.fontFamily,
    fontSize: s.fontSize,
    cursorStyle: s.cursorStyle,
    cursorBlink: s.cursorBlink,
    lineHeight: 1.3,
    scrollback: 1000,
  });
  const fitAddon = new window.FitAddon.FitAddon();
  term.loadAddon(fitAddon);
  const unicode11Addon = applyUnicode11Addon(term);

  const tab = {
    term,
    login,
    tries: 0,
    ending: null,
    awaitingLogin: !isLocalSession(server),
    fitAddon,
    unicode11Addon,
    imeAddon: null,
    tabEl,
    containerEl: view,
    server,
    sessionId: id,
    paneId,
    opened: false,
    hiddenOutput: new HiddenOutput(HIDDEN_BUFFER_CHARS),
    writes: new WriteQueue(term, (n) => acknowledge(id, n)),
    _pendingCmd: null,
    _pendingCmdTimer: null,
    logging: logWantedFor(server),
    logPath: null,
  };
  state.tabs.set(id, tab);
  tabs.add(terminalTab(id), paneId);
  activateTab(id);

  view.addEventListener('mousedown', () => {
    if (tabs.activeTab() !== terminalTab(id)) tabs.activate(terminalTab(id));
    term.focus();
  });
  term.onData((data) => forwardInput(id, term, data));

  // A login typed in quick connect is not catalogued: nothing to remember or mark.
  if (!server.unsaved) {
    recordConnection(server);
    setTreeItemConnecting(server.id);
  }

  await new Promise((resolve) => requestAnimationFrame(resolve));
  if (state.tabs.get(id) !== tab) return;
  term.open(view);
  tab.opened = true;
  attachCustomScrollbar(view, term);
  tab.imeAddon = installTerminalInput(term, (data) => sendInput(id, data));
  installTerminalHabits(view, term, sessionLogMenuItems(tab));
  // Every fit that changes the size reaches the session, whatever caused it: the pane, the font,
  // a tab shown again after the window changed while it was hidden, a move to another pane.
  term.onResize(({ cols, rows }) => invoke('resize_server', { id, cols, rows }).catch(() => {}));
  try {
    fitAddon.fit();
  } catch {
    // a view without a size keeps the default 80 x 24
  }
  term.parser.registerOscHandler(LOGGED_IN_OSC, (data) => {
    if (data === 'logged-in') onLoggedIn(tab);
    return true;
  });
  await connectSession(tab);
  if (initialCommand) {
    tab._pendingCmd = initialCommand;
    typePendingWhenQuiet(tab);
  }
  syncTreeStatus();
  term.focus();
}

async function connectSession(tab) {
  const { term, sessionId: id } = tab;
  await startSessionLog(tab);
  if (state.tabs.get(id) !== tab) return;
  try {
    await invoke('connect_server', {
      ...connectionArgs(id, tab.server, tab.login),
      cols: term.cols,
      rows: term.rows,
    });
  } catch (err) {
    if (state.tabs.get(id) !== tab) return;
    writeInOrder(tab, `\r\n\x1b[31m연결 실패: ${err}\x1b[0m\r\n`);
    offerReconnect(tab);
  }
}

// --- Activation and closing ------------------------------------------------------------------
// A new tab opens beside the active one: in the pane of the active tab, else in pane 1.
function paneForNewTab() {
  const active = tabs.activeTab();
  const paneId = active && tabs.paneOf(active);
  return paneId != null && state.panes.has(paneId) ? paneId : 1;
}

export const activateTab = (id) => tabs.activate(terminalTab(id));
export const closeTab = (id) => tabs.close(terminalTab(id));

function showTerminal(id) {
  const tab = state.tabs.get(id);
  if (!tab) return;
  hidePlaceholder(tab.paneId);
  tab.containerEl.classList.add('active');
  if (tab.opened) tab.term.options.cursorBlink = state.termSettings.cursorBlink;
  // Keys typed right after the switch belong to this terminal: focus now, not with the fit.
  if (tab.opened) tab.term.focus();
  requestAnimationFrame(() => {
    if (state.tabs.get(id) !== tab || !tab.opened) return;
    try {
      tab.fitAddon.fit();
    } catch {
      // not laid out
    }
    flushHidden(tab);
  });
}

function hideTerminal(id) {
  const tab = state.tabs.get(id);
  if (!tab) return;
  tab.containerEl.classList.remove('active');
  if (tab.opened) tab.term.options.cursorBlink = false;
}

function removeTerminal(id) {
  const tab = state.tabs.get(id);
  if (!tab) return;
  invoke('disconnect_server', { id }).catch(() => {});
  stopSessionLog(tab);
  dropQuestions(id);
  clearTimeout(tab.ending?.timer);
  clearTimeout(tab.ending?.closing);
  clearTimeout(tab._pendingCmdTimer);
  tab.writes.clear();
  tab.term.dispose();
  tab.tabEl.remove();
  tab.containerEl.remove();
  state.tabs.delete(id);
  unacked.delete(id);
  tabs.remove(terminalTab(id));
  syncTreeStatus();
}

export function initTerminalTabs() {
  tabs.registerTabKind('terminal', {
    activate: showTerminal,
    deactivate: hideTerminal,
    close: removeTerminal,
    button: (id) => state.tabs.get(id)?.tabEl,
  });
  listen('pty-output', (e) => routeOutput(e.payload));
  listen('server-disconnected', (e) => sessionEnded(e.payload));
}

// --- Sizing ----------------------------------------------------------------------------------
// Fits the active terminal tab to its view.
export function refitActiveTab() {
  const tab = state.tabs.get(tabs.activeKey('terminal'));
  if (!tab?.opened) return;
  try {
    tab.fitAddon.fit();
  } catch {
    // not laid out
  }
}

// --- Drop targets and working directory --------------------------------------------------------
export function termServerAtPoint(x, y) {
  for (const tab of state.tabs.values()) {
    if (!tab.containerEl.classList.contains('active')) continue;
    const r = tab.containerEl.getBoundingClientRect();
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return tab.server;
  }
  return state.tabs.get(tabs.activeKey('terminal'))?.server ?? null;
}

export function termOverlay(server, show) {
  for (const tab of state.tabs.values()) {
    if (tab.server.id !== server.id) continue;
    tab.containerEl.querySelector('.term-drop-overlay')?.classList.toggle('active', show);
  }
}

export function activeTermSessionForServer(server) {
  const activeId = tabs.activeKey('terminal');
  if (state.tabs.get(activeId)?.server.id === server.id) return activeId;
  for (const [id, tab] of state.tabs) if (tab.server.id === server.id) return id;
  return null;
}

export async function detectTermCwd(server, fallback) {
  const id = activeTermSessionForServer(server);
  if (id == null) return fallback;
  try {
    const dir = await invoke('terminal_working_folder', { id });
    return typeof dir === 'string' && dir.startsWith('/') ? dir : fallback;
  } catch {
    return fallback;
  }
}
