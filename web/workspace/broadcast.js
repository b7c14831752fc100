// Broadcast input: terminal tabs picked with Ctrl+click (⌘-click on Apple platforms), and while
// "입력 동시 전송" is on, what is typed or pasted into the active terminal goes to every picked
// one too. A bar over each of them says so. Passwords answered in the password dialog travel by
// another road and are never repeated.
import { isApplePlatform, showToast } from './helpers.js';
import { state } from './state.js';
import { tabs } from './tabs.js';

const activeTerminal = () => tabs.activeKey('terminal');

export const BROADCAST_TEXTS = {
  toggle: '입력 동시 전송',
  bar: (key) => `입력 동시 전송 중 · ${key}: 끄기`,
  nothingPicked: '입력을 함께 받을 터미널 탭을 Ctrl+클릭으로 고르세요.',
  groupEmpty: '이 그룹에는 서버가 없습니다.',
};

const picked = new Set();
let on = false;

// Set when the page starts.
let apple = false;
const toggleKeyName = () => (apple ? '⌘⇧B' : 'Ctrl+Shift+B');

// Picked terminals that are still open.
function pickedOpen() {
  for (const id of picked) if (!state.tabs.has(id)) picked.delete(id);
  return [...picked];
}

function drawMarks() {
  const ids = pickedOpen();
  if (on && ids.length === 0) on = false;
  for (const [id, tab] of state.tabs) {
    const isPicked = picked.has(id);
    tab.tabEl.classList.toggle('broadcast-picked', isPicked);
    tab.containerEl.classList.toggle('broadcast-receiving', on && isPicked);
    tab.containerEl.dataset.broadcastBar = on && isPicked ? BROADCAST_TEXTS.bar(toggleKeyName()) : '';
  }
}

export const isBroadcasting = () => on;

// The terminals that also get what the user types into terminal `fromId`: none unless broadcast
// is on and the input comes from the active terminal; never one whose session has ended (a
// repeated Enter would connect it again).
export function broadcastTargets(fromId) {
  if (!on || fromId !== activeTerminal()) return [];
  return pickedOpen().filter((id) => id !== fromId && !state.tabs.get(id).ending);
}

export function togglePicked(id) {
  if (picked.has(id)) picked.delete(id);
  else picked.add(id);
  drawMarks();
}

export function pickOnly(ids) {
  picked.clear();
  for (const id of ids) picked.add(id);
  drawMarks();
}

export function setBroadcast(enabled) {
  if (enabled && pickedOpen().filter((id) => id !== activeTerminal()).length === 0) {
    showToast(BROADCAST_TEXTS.nothingPicked);
    enabled = false;
  }
  on = enabled;
  drawMarks();
}

export const toggleBroadcast = () => setBroadcast(!on);

// Ctrl+Shift+B (⌘⇧B) turns it on and off, also from inside a terminal, where the combination
// means nothing to the program.
export function broadcastKey(e, isApple) {
  if (e.code !== 'KeyB' || !e.shiftKey || e.altKey) return false;
  return isApple ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
}

export function initBroadcast() {
  apple = isApplePlatform();
  const isApple = apple;
  // Capture phase: ahead of the tab's own click, which would make it the active one.
  document.getElementById('pane-area').addEventListener(
    'click',
    (e) => {
      const tabEl = e.target.closest('.tab[data-session-id]');
      if (!tabEl || e.target.closest('.tab-close')) return;
      if (!(isApple ? e.metaKey : e.ctrlKey)) return;
      e.preventDefault();
      e.stopPropagation();
      togglePicked(Number(tabEl.dataset.sessionId));
      // The press took the focus from the terminal being typed into; it goes back there.
      const active = state.tabs.get(activeTerminal());
      if (active?.opened) active.term.focus();
    },
    true,
  );
  window.addEventListener(
    'keydown',
    (e) => {
      if (!broadcastKey(e, isApple)) return;
      e.preventDefault();
      e.stopPropagation();
      toggleBroadcast();
    },
    true,
  );
}

// A terminal on every server of a group, all picked, broadcasting from the one opened last.
// `openTerminal` opens one with its server's own login (no question which user: there would be
// one per server).
export async function broadcastToGroup(servers, openTerminal) {
  if (servers.length === 0) {
    showToast(BROADCAST_TEXTS.groupEmpty);
    return;
  }
  const before = new Set(state.tabs.keys());
  await Promise.all(servers.map((server) => openTerminal(server)));
  const opened = [...state.tabs.keys()].filter((id) => !before.has(id));
  pickOnly(opened);
  if (opened.length > 1) setBroadcast(true);
}
