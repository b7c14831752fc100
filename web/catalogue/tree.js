// The server tree in the sidebar: groups nested as stored, their servers, the ungrouped node;
// the status marks, the context menus, and dragging servers and groups onto group headers.
import { invoke } from '../workspace/bridge-client.js';
import { dragSession } from '../workspace/gestures.js';
import { esc } from '../workspace/helpers.js';
import { openMenu } from '../workspace/menu.js';
import { state } from '../workspace/state.js';
import { tabs } from '../workspace/tabs.js';
import { buildGroupTree, isGroupDescendant } from './group-tree.js';
import { loadData } from './data.js';
import { catalogueHooks } from './hooks.js';
import { unreadableServerIds } from './unreadable.js';

export const COLLAPSE_KEY = 'brinkhold_group_collapsed';

function loadCollapsed() {
  try {
    const v = JSON.parse(localStorage.getItem(COLLAPSE_KEY) ?? '{}');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

function storeCollapsed(key, collapsed) {
  const all = loadCollapsed();
  all[key] = collapsed;
  try {
    localStorage.setItem(COLLAPSE_KEY, JSON.stringify(all));
  } catch {
    // the tree still works; only the state is not remembered
  }
}

// A missing key counts as collapsed.
const isCollapsed = (all, key) => all[key] !== false;

// Rows and headers are drawn as one piece of markup; one set of listeners on the tree serves
// them all (a catalogue of ten thousand servers would otherwise carry thirty thousand).
// Servers with a stored password that could not be read, as of the last drawing.
let unreadableIds = new Set();
const UNREADABLE_MARK = '<span class="tree-item-unreadable" data-tip="저장된 비밀번호를 읽을 수 없습니다. 열 때 다시 입력하세요.">⚠</span>';

function serverItemHtml(server, depth) {
  const unreadable = unreadableIds.has(server.id);
  return `<div class="tree-item${unreadable ? ' password-unreadable' : ''}" data-server-id="${server.id}" data-host="${esc(server.host)}" style="padding-left:${28 + 14 * depth}px">`
    + `<span class="tree-item-status"></span><span class="tree-item-icon">⌨</span><span class="tree-item-name">${esc(server.name)}</span>`
    + `${unreadable ? UNREADABLE_MARK : ''}</div>`;
}

// The contents of collapsed groups are drawn when they are first opened, so a large catalogue
// that starts folded costs little to draw. Keys are the collapse keys of the last drawing.
let drawContents = new Map();

function groupHtml(key, label, depth, collapsedAll, groupId, contents) {
  const collapsed = isCollapsed(collapsedAll, key);
  if (collapsed) drawContents.set(key, contents);
  return `<div class="tree-group${depth > 0 ? ' tree-subgroup' : ''}${collapsed ? ' collapsed' : ''}">`
    + `<div class="tree-group-header" data-group-id="${groupId}" data-collapse-key="${key}" style="padding-left:${14 + 14 * depth}px">`
    + `<span class="tree-group-arrow">▾</span><span class="tree-group-icon">${collapsed ? '📁' : '📂'}</span>`
    + `<span class="tree-group-name">${esc(label)}</span></div>`
    + `<div class="tree-group-children">${collapsed ? '' : contents()}</div></div>`;
}

export function buildServerTree() {
  const collapsedAll = loadCollapsed();
  unreadableIds = unreadableServerIds(state.servers, state.serverUsers);
  const { roots } = buildGroupTree(state.groups);
  const byGroup = new Map();
  for (const s of state.servers) {
    const key = s.group_id ?? null;
    if (!byGroup.has(key)) byGroup.set(key, []);
    byGroup.get(key).push(s);
  }
  drawContents = new Map();
  const draw = (treeNode, depth) => {
    const g = treeNode.group;
    const contents = () => treeNode.children.map((child) => draw(child, depth + 1)).join('')
      + (byGroup.get(g.id) ?? []).map((s) => serverItemHtml(s, depth)).join('');
    return groupHtml(String(g.id), g.name, depth, collapsedAll, String(g.id), contents);
  };
  const ungrouped = () => (byGroup.get(null) ?? []).map((s) => serverItemHtml(s, 0)).join('');
  document.getElementById('server-tree').innerHTML = roots.map((r) => draw(r, 0)).join('')
    + groupHtml('ungrouped', '(미분류)', 0, collapsedAll, 'null', ungrouped);
  syncTreeStatus();
}

const serverOf = (row) => state.servers.find((s) => s.id === Number(row.dataset.serverId));
const groupOf = (header) => state.groups.find((g) => g.id === Number(header.dataset.groupId));

export function toggleGroup(header) {
  const node = header.parentElement;
  const now = node.classList.toggle('collapsed');
  const contents = drawContents.get(header.dataset.collapseKey);
  if (!now && contents) {
    drawContents.delete(header.dataset.collapseKey);
    node.querySelector(':scope > .tree-group-children').innerHTML = contents();
    syncTreeStatus();
  }
  header.querySelector('.tree-group-icon').textContent = now ? '📁' : '📂';
  storeCollapsed(header.dataset.collapseKey, now);
}

export function initTreeEvents() {
  const tree = document.getElementById('server-tree');
  tree.addEventListener('click', (e) => {
    const row = e.target.closest('.tree-item');
    if (row) {
      const server = serverOf(row);
      if (server) catalogueHooks.openConnDialog(server);
      return;
    }
    const header = e.target.closest('.tree-group-header');
    if (header) toggleGroup(header);
  });
  tree.addEventListener('contextmenu', (e) => {
    const row = e.target.closest('.tree-item');
    const header = row ? null : e.target.closest('.tree-group-header');
    const server = row && serverOf(row);
    const group = header && groupOf(header);
    if (!server && !group) return;
    e.preventDefault();
    if (server) showServerMenu(server, e.clientX, e.clientY);
    else showGroupMenu(group, e.clientX, e.clientY);
  });
  tree.addEventListener('mousedown', (e) => {
    const row = e.target.closest('.tree-item');
    if (row) {
      const server = serverOf(row);
      if (server) startServerDrag(e, server, row);
      return;
    }
    const header = e.target.closest('.tree-group-header');
    const group = header && groupOf(header);
    if (group) startGroupDrag(e, group, header);
  });
}

export function hasTerminalSession(serverId) {
  for (const tab of state.tabs.values()) if (tab.server.id === serverId) return true;
  return false;
}

export function activeSessionForServer(serverId) {
  const active = tabs.activeTab();
  if (active?.kind === 'terminal') return state.tabs.get(active.key)?.server.id === serverId;
  return active?.kind === 'sftp' && active.key === serverId;
}

export function syncTreeStatus() {
  for (const row of document.querySelectorAll('#server-tree .tree-item')) {
    const serverId = Number(row.dataset.serverId);
    row.classList.remove('connected', 'connecting');
    row.classList.toggle('active', activeSessionForServer(serverId));
    if (hasTerminalSession(serverId) || state.sftpTabs.has(serverId)) row.classList.add('connected');
  }
  catalogueHooks.statusChanged();
}

export function setTreeItemConnecting(serverId) {
  document.querySelector(`#server-tree .tree-item[data-server-id="${serverId}"]`)?.classList.add('connecting');
}

// Everything that shows the catalogue, drawn again after a change.
export async function reloadAndRedraw() {
  await loadData();
  buildServerTree();
  catalogueHooks.catalogueChanged();
}

// The whole server record as the store takes it back, with one group changed.
export function serverInputOf(server, changes = {}) {
  return {
    id: server.id,
    name: server.name,
    host: server.host,
    port: server.port,
    user: server.user,
    auth_type: server.auth_type,
    password: server.password ?? null,
    key_path: server.key_path ?? null,
    group_id: server.group_id ?? null,
    tunnel_enabled: Boolean(server.tunnel_enabled),
    tunnel_host: server.tunnel_host ?? null,
    tunnel_port: server.tunnel_port ?? null,
    tunnel_user: server.tunnel_user ?? null,
    tunnel_auth_type: server.tunnel_auth_type ?? null,
    tunnel_password: server.tunnel_password ?? null,
    tunnel_key_path: server.tunnel_key_path ?? null,
    // An unreadable password is null here: the flag keeps its stored value.
    password_unreadable: Boolean(server.password_unreadable),
    tunnel_password_unreadable: Boolean(server.tunnel_password_unreadable),
    ...changes,
  };
}

export async function changeServerGroup(serverId, groupId) {
  const server = state.servers.find((s) => s.id === serverId);
  if (!server || (server.group_id ?? null) === (groupId ?? null)) return;
  try {
    await invoke('db_update_server', { server: serverInputOf(server, { group_id: groupId }) });
  } catch (e) {
    console.warn('server not moved:', e);
    return;
  }
  await reloadAndRedraw();
}

export async function changeGroupParent(groupId, parentId) {
  const group = state.groups.find((g) => g.id === groupId);
  if (!group || (group.parent_id ?? null) === (parentId ?? null)) return;
  if (parentId === groupId || (parentId != null && isGroupDescendant(state.groups, groupId, parentId))) return;
  try {
    await invoke('db_move_group', { id: groupId, parentId });
  } catch (e) {
    console.warn('group not moved:', e);
    return;
  }
  await reloadAndRedraw();
}

// --- Context menus ----------------------------------------------------------------------------
export function showServerMenu(server, x, y) {
  openMenu(document.getElementById('context-menu'), [
    { label: '⌨ 터미널 연결', run: () => catalogueHooks.openTab(server) },
    { label: '⇄ SFTP 연결', run: () => catalogueHooks.openSftpTab(server) },
    { label: '⇆ 터널 (포트 포워딩)', run: () => catalogueHooks.openForwards(server) },
    { label: '✎ 편집', run: () => catalogueHooks.openServerModal(server) },
    '-',
    { label: '✕ 삭제', danger: true, run: () => catalogueHooks.confirmDeleteServer(server) },
  ], { x, y });
}

function showGroupMenu(group, x, y) {
  openMenu(document.getElementById('group-ctx-menu'), [
    { label: '+ 서버추가', run: () => catalogueHooks.openServerModal(null, { groupId: group.id }) },
    { label: '⌨ 그룹에 입력 보내기', run: () => catalogueHooks.broadcastToGroup(group) },
    '-',
    { label: '✎ 수정', run: () => catalogueHooks.editGroup(group) },
    '-',
    { label: '✕ 삭제', danger: true, run: () => catalogueHooks.deleteGroup(group) },
  ], { x, y });
}

export function initTreeMenus() {
  initTreeEvents();
}

// --- Dragging ---------------------------------------------------------------------------------
// Runs a drag of `sourceEl`: a ghost eases after the pointer, the header under it that
// `acceptsTarget` allows is marked, and `drop` gets the target header.
function runDrag(e, sourceEl, { ghostHtml, draggingClass, acceptsTarget, drop }) {
  if (e.button !== 0) return;
  let ghost = null;
  let target = null;
  let pointer = null;
  let pos = null;
  let frame = 0;

  const follow = () => {
    pos = { x: pos.x + (pointer.x + 12 - pos.x) * 0.2, y: pos.y + (pointer.y - 10 - pos.y) * 0.2 };
    ghost.style.transform = `translate(${pos.x}px, ${pos.y}px)`;
    frame = requestAnimationFrame(follow);
  };
  const start = (ev) => {
    pointer = { x: ev.clientX, y: ev.clientY };
    sourceEl.classList.add(draggingClass);
    document.body.classList.add('tree-dragging');
    ghost = document.createElement('div');
    ghost.className = 'server-drag-ghost';
    ghost.innerHTML = ghostHtml;
    document.body.appendChild(ghost);
    pos = { x: pointer.x + 12, y: pointer.y - 10 };
    ghost.style.transform = `translate(${pos.x}px, ${pos.y}px)`;
    requestAnimationFrame(() => ghost.classList.add('visible'));
    frame = requestAnimationFrame(follow);
  };
  const move = (ev) => {
    pointer = { x: ev.clientX, y: ev.clientY };
    const header = document.elementFromPoint(ev.clientX, ev.clientY)?.closest('.tree-group-header[data-group-id]');
    const next = header && acceptsTarget(header) ? header : null;
    if (next !== target) {
      target?.classList.remove('drag-over');
      next?.classList.add('drag-over');
      target = next;
    }
  };
  const end = () => {
    cancelAnimationFrame(frame);
    const g = ghost;
    g.classList.remove('visible');
    g.classList.add('leaving');
    setTimeout(() => g.remove(), 120);
    sourceEl.classList.remove(draggingClass);
    document.body.classList.remove('tree-dragging');
    target?.classList.remove('drag-over');
    if (target) {
      const id = target.dataset.groupId;
      drop(id === 'null' ? null : Number(id));
    }
  };
  dragSession(e, { start, move, end });
}

function startServerDrag(e, server, row) {
  runDrag(e, row, {
    ghostHtml: `<span>⌨</span> <b>${esc(server.name)}</b> <span class="ghost-sub">${esc(server.host)}</span>`,
    draggingClass: 'dragging',
    acceptsTarget: () => true,
    drop: (groupId) => changeServerGroup(server.id, groupId),
  });
}

function startGroupDrag(e, group, header) {
  if (e.target.closest('button, input, .tree-action-btn')) return;
  runDrag(e, header, {
    ghostHtml: `<span>📁</span> <b>${esc(group.name)}</b> <span class="ghost-sub">그룹 이동</span>`,
    draggingClass: 'dragging',
    acceptsTarget: (h) => {
      if (h.dataset.groupId === 'null') return true;
      const id = Number(h.dataset.groupId);
      return id !== group.id && !isGroupDescendant(state.groups, group.id, id);
    },
    drop: (parentId) => changeGroupParent(group.id, parentId),
  });
}
