// Quick connect: a box over the window that finds servers, services, open tabs and the main
// actions as one types. Enter opens a terminal (or runs the action), Shift+Enter an SFTP tab.
// "user@host[:port]" that the catalogue does not hold can be connected to as it stands.
import { esc, isApplePlatform, showToast } from './helpers.js';
import { state } from './state.js';
import { paletteKey, parseQuickConnect, rankEntries, searchKey } from './palette-match.js';
import { invoke } from './bridge-client.js';
import { askPassword } from './askpass-dialog.js';
import { quickLoginName } from '../catalogue/server-input.js';

export const PALETTE_TEXTS = {
  placeholder: '서버, 서비스, 탭, 명령 찾기 — user@host:port 로 바로 연결',
  empty: '찾는 것이 없습니다.',
  connectNow: '바로 연결',
  saveAndConnect: '저장 후 연결',
  kinds: { server: '서버', service: '서비스', tab: '탭', action: '명령', quick: '새 연결' },
  hintServer: 'Enter 터미널 · Shift+Enter SFTP',
  hintTab: 'Enter 이동',
  hintAction: 'Enter 실행',
  servicesFailed: (e) => `서비스 목록을 불러오지 못했습니다: ${e}`,
  saveFailed: (e) => `저장하지 못했습니다: ${e}`,
  passwordPrompt: (user, host) => `${user}@${host}의 비밀번호:`,
};

const SHOWN_AT_MOST = 50;

// What the rest of the page lends the palette: openers, tab switching, the actions.
const hooks = {
  openTerminal: () => {},
  openSftp: () => {},
  activateTerminal: () => {},
  activateSftp: () => {},
  saveServer: async () => null,
  actions: [],
};

let overlay = null;
let input = null;
let list = null;
let shown = [];
let selected = 0;
// Search keys of the catalogue, worked out again only when the catalogue was reloaded.
let serverEntries = { servers: null, entries: [] };
let serviceEntries = [];
let unsavedCounter = 0;

function serverEntriesNow() {
  if (serverEntries.servers !== state.servers) {
    serverEntries = {
      servers: state.servers,
      entries: state.servers.map((server) => ({
        kind: 'server',
        server,
        title: server.name,
        detail: `${server.user}@${server.host}:${server.port}${server.group_name ? ` · ${server.group_name}` : ''}`,
        keyOf: () => searchKey(server.name, [server.host, server.user, `${server.user}@${server.host}`, server.group_name]),
      })),
    };
  }
  return serverEntries.entries;
}

// The first letter typed into a large catalogue would wait for every server's search key: they
// are made while the box is open and nothing is typed, a slice at a time so keys keep answering.
function prepareKeys(entries, from = 0) {
  const until = Math.min(from + 500, entries.length);
  for (let i = from; i < until; i++) entries[i].key ??= entries[i].keyOf();
  if (until < entries.length && isPaletteOpen()) setTimeout(() => prepareKeys(entries, until), 0);
}

function tabEntries() {
  const terminals = [...state.tabs.values()].map((tab) => ({
    kind: 'tab',
    run: () => hooks.activateTerminal(tab.sessionId),
    title: tab.server.name,
    detail: `터미널 · ${tab.login?.user ?? tab.server.user}@${tab.server.host}`,
    key: searchKey(tab.server.name, [tab.server.host, '터미널']),
  }));
  const sftp = [...state.sftpTabs.entries()].map(([serverId, tab]) => ({
    kind: 'tab',
    run: () => hooks.activateSftp(serverId),
    title: tab.server?.name ?? String(serverId),
    detail: 'SFTP',
    key: searchKey(tab.server?.name ?? '', [tab.server?.host, 'sftp']),
  }));
  return [...terminals, ...sftp];
}

function actionEntries() {
  return hooks.actions.map((action) => ({ kind: 'action', run: action.run, title: action.label, detail: '', key: searchKey(action.label) }));
}

async function loadServices() {
  try {
    const services = await invoke('db_get_all_services');
    const byId = new Map(state.servers.map((s) => [s.id, s]));
    serviceEntries = services
      .filter((svc) => byId.has(svc.server_id))
      .map((svc) => ({
        kind: 'service',
        server: byId.get(svc.server_id),
        title: svc.name,
        detail: `${svc.server_name}${svc.port ? `:${svc.port}` : ''} · ${svc.service_type}`,
        key: searchKey(svc.name, [svc.server_name, svc.service_type, svc.url, svc.host]),
      }));
  } catch (e) {
    serviceEntries = [];
    showToast(PALETTE_TEXTS.servicesFailed(e));
  }
}

// A login typed as user@host[:port] that no catalogued server has: offered as two rows.
function quickEntries(query) {
  const login = parseQuickConnect(query);
  if (!login) return [];
  const known = state.servers.some((s) => s.user === login.user && s.host === login.host && s.port === login.port);
  if (known) return [];
  const where = `${login.user}@${login.host}:${login.port}`;
  return [
    { kind: 'quick', login, save: false, title: PALETTE_TEXTS.connectNow, detail: where },
    { kind: 'quick', login, save: true, title: PALETTE_TEXTS.saveAndConnect, detail: where },
  ];
}

// Tabs first when nothing is typed (where one most often wants to go), then the rest in
// catalogue order; with a query, the best matches of every kind.
function entriesFor(query) {
  const all = [...tabEntries(), ...serverEntriesNow(), ...serviceEntries, ...actionEntries()];
  return [...quickEntries(query), ...rankEntries(all, query, SHOWN_AT_MOST)];
}

function hintOf(entry) {
  if (entry.kind === 'server' || entry.kind === 'service') return PALETTE_TEXTS.hintServer;
  if (entry.kind === 'tab') return PALETTE_TEXTS.hintTab;
  return PALETTE_TEXTS.hintAction;
}

function draw() {
  shown = entriesFor(input.value);
  selected = Math.min(selected, Math.max(shown.length - 1, 0));
  if (shown.length === 0) {
    list.innerHTML = `<div class="palette-empty">${PALETTE_TEXTS.empty}</div>`;
    return;
  }
  list.innerHTML = shown
    .map(
      (entry, i) => `<div class="palette-row${i === selected ? ' selected' : ''}" data-index="${i}" role="option" aria-selected="${i === selected}">
        <span class="palette-kind">${PALETTE_TEXTS.kinds[entry.kind]}</span>
        <span class="palette-title">${esc(entry.title)}</span>
        <span class="palette-detail">${esc(entry.detail)}</span>
        ${i === selected ? `<span class="palette-hint">${hintOf(entry)}</span>` : ''}
      </div>`,
    )
    .join('');
}

function select(index) {
  if (shown.length === 0) return;
  selected = (index + shown.length) % shown.length;
  draw();
  list.querySelector('.palette-row.selected')?.scrollIntoView({ block: 'nearest' });
}

async function connectQuick(entry, sftp) {
  const { user, host, port } = entry.login;
  let server;
  if (entry.save) {
    try {
      server = await hooks.saveServer({ user, host, port });
    } catch (e) {
      showToast(PALETTE_TEXTS.saveFailed(e));
      return;
    }
    if (!server) return;
  } else {
    // Not in the catalogue: an id no catalogued server can have, so that nothing mistakes it
    // for one (the recent list, the tree's marks).
    server = { id: -++unsavedCounter, unsaved: true, name: quickLoginName(entry.login), host, port, user, auth_type: 'password', password: null, key_path: null, tunnel_enabled: false };
  }
  if (!sftp) {
    // The terminal asks for the password itself, through the client's question.
    hooks.openTerminal(server);
    return;
  }
  // The file side has no question of its own: asked here, used for this tab, not stored.
  const password = await askPassword(server.name, PALETTE_TEXTS.passwordPrompt(user, host));
  if (password === null) return;
  hooks.openSftp({ ...server, password });
}

function choose(entry, sftp) {
  closePalette();
  if (entry.kind === 'server' || entry.kind === 'service') (sftp ? hooks.openSftp : hooks.openTerminal)(entry.server);
  else if (entry.kind === 'quick') connectQuick(entry, sftp);
  else entry.run();
}

function onKey(e) {
  // Enter and the arrows belong to the input method while it composes a syllable.
  if (e.isComposing || e.keyCode === 229) return;
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
  if (e.key in moves) {
    e.preventDefault();
    select(selected + moves[e.key]);
  } else if (e.key === 'Enter') {
    e.preventDefault();
    if (shown[selected]) choose(shown[selected], e.shiftKey);
  } else if (e.key === 'Escape') {
    e.preventDefault();
    closePalette();
  }
}

function build() {
  overlay = document.createElement('div');
  overlay.id = 'palette-overlay';
  overlay.className = 'palette-overlay hidden';
  overlay.innerHTML = `<div class="palette" role="dialog" aria-label="빠른 연결">
      <input id="palette-input" type="text" autocomplete="off" spellcheck="false" placeholder="${esc(PALETTE_TEXTS.placeholder)}">
      <div id="palette-list" class="palette-list" role="listbox"></div>
    </div>`;
  document.body.appendChild(overlay);
  input = overlay.querySelector('#palette-input');
  list = overlay.querySelector('#palette-list');
  input.addEventListener('input', () => {
    selected = 0;
    draw();
  });
  input.addEventListener('keydown', onKey);
  list.addEventListener('mousemove', (e) => {
    const row = e.target.closest('.palette-row');
    if (row && Number(row.dataset.index) !== selected) select(Number(row.dataset.index));
  });
  list.addEventListener('click', (e) => {
    const row = e.target.closest('.palette-row');
    if (row) choose(shown[Number(row.dataset.index)], e.shiftKey);
  });
  overlay.addEventListener('mousedown', (e) => {
    if (e.target === overlay) closePalette();
  });
}

export function isPaletteOpen() {
  return Boolean(overlay) && !overlay.classList.contains('hidden');
}

export function openPalette() {
  if (!overlay) build();
  input.value = '';
  selected = 0;
  overlay.classList.remove('hidden');
  draw();
  input.focus();
  setTimeout(() => prepareKeys(serverEntriesNow()), 0);
  loadServices().then(() => {
    if (isPaletteOpen()) draw();
  });
}

export function closePalette() {
  if (!isPaletteOpen()) return;
  overlay.classList.add('hidden');
  input.blur();
}

// Another dialog in front: the box would open behind or over it.
const dialogOpen = () =>
  Boolean(document.querySelector('.modal-overlay:not(.hidden), .confirm-overlay'));

export function initPalette(given) {
  Object.assign(hooks, given);
  const apple = isApplePlatform();
  window.addEventListener(
    'keydown',
    (e) => {
      const inTerminal = Boolean(e.target?.closest?.('.xterm'));
      if (!paletteKey(e, apple, inTerminal)) return;
      e.preventDefault();
      e.stopPropagation();
      if (isPaletteOpen()) closePalette();
      else if (!dialogOpen()) openPalette();
    },
    true,
  );
}
