// Dragging a tab button between panes: the ghost, the drop marks and the drop itself.
import { createPane, createPaneBelow, moveSftpTabToPane, moveTabToPane } from './docking.js';
import { edgeZoneAt, inBottomZone } from './drop-zones.js';
import { dragSession } from './gestures.js';
import { state } from './state.js';

const GHOST_EASING = 0.18;
const GHOST_FADE_MS = 120;

const paneAreaBox = () => document.getElementById('pane-area').getBoundingClientRect();

function tabBarAt(x, y) {
  return document.elementFromPoint(x, y)?.closest('.terminal-tabs') ?? null;
}

function paneWithBottomZoneAt(x, y) {
  for (const [id, pane] of state.panes) {
    if (inBottomZone(pane.dockEl.getBoundingClientRect(), pane.tabBarEl.getBoundingClientRect().bottom, x, y)) return id;
  }
  return null;
}

function edgeOverlay() {
  let el = document.querySelector('.edge-drop-overlay');
  if (!el) {
    el = document.createElement('div');
    el.className = 'edge-drop-overlay';
    document.body.appendChild(el);
  }
  return el;
}

function clearMarks(keepZones) {
  for (const pane of state.panes.values()) {
    pane.tabBarEl.classList.remove('drop-over');
    if (!keepZones) pane.tabBarEl.classList.remove('drop-zone');
    pane.dockEl.classList.remove('drop-bottom');
  }
}

function markAt(x, y) {
  const edge = edgeZoneAt(paneAreaBox(), x, y);
  clearMarks(true);
  if (edge) {
    edgeOverlay().dataset.edge = edge;
    return;
  }
  document.querySelector('.edge-drop-overlay')?.remove();
  const bar = tabBarAt(x, y);
  if (bar) {
    bar.classList.add('drop-over');
    return;
  }
  const paneId = paneWithBottomZoneAt(x, y);
  if (paneId != null) state.panes.get(paneId).dockEl.classList.add('drop-bottom');
}

function createGhost(tabEl, x, y) {
  const ghost = tabEl.cloneNode(true);
  ghost.classList.add('tab-drag-ghost');
  ghost.classList.remove('active');
  const pos = { x: x + 14, y: y - 18 };
  ghost.style.left = `${pos.x}px`;
  ghost.style.top = `${pos.y}px`;
  document.body.appendChild(ghost);
  requestAnimationFrame(() => ghost.classList.add('shown'));
  const pointer = { x, y };
  let frame = 0;
  const step = () => {
    pos.x += (pointer.x + 14 - pos.x) * GHOST_EASING;
    pos.y += (pointer.y - 18 - pos.y) * GHOST_EASING;
    ghost.style.left = `${pos.x}px`;
    ghost.style.top = `${pos.y}px`;
    frame = requestAnimationFrame(step);
  };
  frame = requestAnimationFrame(step);
  return {
    follow(px, py) {
      pointer.x = px;
      pointer.y = py;
    },
    remove() {
      cancelAnimationFrame(frame);
      ghost.classList.remove('shown');
      setTimeout(() => ghost.remove(), GHOST_FADE_MS);
    },
  };
}

// `move(paneId)` moves the dragged tab; `currentPane()` says where it is now.
function drop(x, y, { move, currentPane }) {
  const edge = edgeZoneAt(paneAreaBox(), x, y);
  if (edge === 'right') {
    move(createPane());
    return;
  }
  if (edge === 'bottom') {
    const below = createPaneBelow(currentPane());
    if (below != null) move(below);
    return;
  }
  const bar = tabBarAt(x, y);
  if (bar) {
    const paneId = Number(bar.dataset.paneId);
    if (paneId !== currentPane()) move(paneId);
    return;
  }
  const paneId = paneWithBottomZoneAt(x, y);
  if (paneId == null) return;
  const below = createPaneBelow(paneId);
  if (below != null) move(below);
}

function startDrag(e, tabEl, target) {
  let ghost = null;
  dragSession(e, {
    start: (ev) => {
      ghost = createGhost(tabEl, ev.clientX, ev.clientY);
      for (const pane of state.panes.values()) pane.tabBarEl.classList.add('drop-zone');
    },
    move: (ev) => {
      ghost.follow(ev.clientX, ev.clientY);
      markAt(ev.clientX, ev.clientY);
    },
    end: (ev) => {
      ghost.remove();
      clearMarks(false);
      document.querySelector('.edge-drop-overlay')?.remove();
      drop(ev.clientX, ev.clientY, target);
    },
  });
}

export function startTabDrag(e, id) {
  const tab = state.tabs.get(id);
  if (!tab) return;
  startDrag(e, tab.tabEl, {
    move: (paneId) => moveTabToPane(id, paneId),
    currentPane: () => state.tabs.get(id)?.paneId,
  });
}

export function startSftpTabDrag(e, serverId) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab) return;
  startDrag(e, tab.tabEl, {
    move: (paneId) => moveSftpTabToPane(serverId, paneId),
    currentPane: () => state.sftpTabs.get(serverId)?.paneId,
  });
}
