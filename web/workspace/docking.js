// The docking area: creating columns and panes, closing panes, and moving tabs between panes.
import { esc } from './helpers.js';
import { fitAllTabs, showPlaceholder } from './panes.js';
import { state } from './state.js';
import { activateTab, observePaneContainer, sftpHooks, unobservePaneContainer } from './terminal-tabs.js';

const paneArea = () => document.getElementById('pane-area');

function fitNextFrame() {
  requestAnimationFrame(() => fitAllTabs());
}

// The pane element with its tab bar (holding the pane's close button), its container and its hint.
export function createDockPaneElements(paneId) {
  const dockEl = document.createElement('div');
  dockEl.className = 'dock-pane';
  dockEl.id = `dock-pane-${paneId}`;
  dockEl.dataset.paneId = String(paneId);
  dockEl.innerHTML =
    `<div class="terminal-tabs" data-pane-id="${esc(paneId)}">` +
    '<button class="tab-btn-split" title="패널 닫기">✕</button></div>' +
    '<div class="pane-body">' +
    `<div class="terminal-container hidden" data-pane-id="${esc(paneId)}"></div>` +
    '<div class="pane-empty">탭을 우클릭 → <b>이 패널로 이동</b></div></div>';
  dockEl.querySelector('.tab-btn-split').addEventListener('click', () => destroyPane(paneId));
  return {
    dockEl,
    tabBarEl: dockEl.querySelector('.terminal-tabs'),
    containerEl: dockEl.querySelector('.terminal-container'),
    placeholderEl: dockEl.querySelector('.pane-empty'),
  };
}

function registerPane(paneId, els, colId, rowDividerEl) {
  state.panes.set(paneId, { ...els, rowDividerEl, colId });
  observePaneContainer(els.containerEl);
  showPlaceholder(paneId);
  fitNextFrame();
}

// A new column at the right end with one empty pane.
export function createPane() {
  const colId = ++state.colCounter;
  const paneId = ++state.paneCounter;
  const dividerEl = document.createElement('div');
  dividerEl.className = 'pane-divider';
  const el = document.createElement('div');
  el.className = 'pane-column';
  el.id = `pane-col-${colId}`;
  el.dataset.colId = String(colId);
  const els = createDockPaneElements(paneId);
  el.appendChild(els.dockEl);
  paneArea().append(dividerEl, el);
  state.columns.set(colId, { el, dividerEl });
  registerPane(paneId, els, colId, null);
  return paneId;
}

// A new empty pane at the bottom of the source pane's column.
export function createPaneBelow(sourcePaneId) {
  const source = state.panes.get(sourcePaneId);
  const column = source && state.columns.get(source.colId);
  if (!column) return null;
  const paneId = ++state.paneCounter;
  const rowDividerEl = document.createElement('div');
  rowDividerEl.className = 'pane-row-divider';
  const els = createDockPaneElements(paneId);
  column.el.append(rowDividerEl, els.dockEl);
  registerPane(paneId, els, source.colId, rowDividerEl);
  return paneId;
}

const terminalIdsIn = (paneId) => [...state.tabs].filter(([, t]) => t.paneId === paneId).map(([id]) => id);
const sftpIdsIn = (paneId) => [...state.sftpTabs].filter(([, t]) => t.paneId === paneId).map(([id]) => id);

// What a pane shows once a tab has left it: its last remaining tab, or it closes (pane 1 shows
// the dashboard instead).
function followUpSource(paneId) {
  if (!state.panes.has(paneId)) return;
  const terminals = terminalIdsIn(paneId);
  const sftps = sftpIdsIn(paneId);
  if (terminals.length) activateTab(terminals.at(-1));
  else if (sftps.length) sftpHooks.activateSftpTab(sftps.at(-1));
  else if (paneId !== 1) destroyPane(paneId);
  else showPlaceholder(1);
}

function moveInto(tab, paneId, activate) {
  const target = state.panes.get(paneId);
  const sourceId = tab.paneId;
  tab.paneId = paneId;
  target.tabBarEl.appendChild(tab.tabEl);
  target.containerEl.appendChild(tab.containerEl);
  if (!activate) {
    tab.tabEl.classList.remove('active');
    tab.containerEl.classList.remove('active');
    if (tab.term && tab.opened) tab.term.options.cursorBlink = false;
  }
  return sourceId;
}

export function moveTabToPane(id, paneId, activate = true) {
  const tab = state.tabs.get(id);
  if (!tab || tab.paneId === paneId || !state.panes.has(paneId)) return;
  const sourceId = moveInto(tab, paneId, activate);
  followUpSource(sourceId);
  if (activate) activateTab(id);
}

export function moveSftpTabToPane(serverId, paneId, activate = true) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab || tab.paneId === paneId || !state.panes.has(paneId)) return;
  const sourceId = moveInto(tab, paneId, activate);
  followUpSource(sourceId);
  if (activate) sftpHooks.activateSftpTab(serverId);
}

const activeTabIsIn = (paneId) => {
  const id = state.activeTabId;
  if (typeof id === 'number') return state.tabs.get(id)?.paneId === paneId;
  if (typeof id === 'string' && id.startsWith('s:')) return state.sftpTabs.get(Number(id.slice(2)))?.paneId === paneId;
  return false;
};

export function destroyPane(paneId) {
  const pane = state.panes.get(paneId);
  if (paneId === 1 || !pane) return;
  const activeId = activeTabIsIn(paneId) ? state.activeTabId : null;
  // Unregistered first, so that the moves below do not follow up (and close) this pane again.
  state.panes.delete(paneId);
  for (const id of terminalIdsIn(paneId)) moveInto(state.tabs.get(id), 1, false);
  for (const id of sftpIdsIn(paneId)) moveInto(state.sftpTabs.get(id), 1, false);
  unobservePaneContainer(pane.containerEl);
  pane.rowDividerEl?.remove();
  // The pane below a column's first pane becomes the first: its divider has nothing above it.
  const next = [...state.panes.values()].find((p) => p.colId === pane.colId && p.dockEl === pane.dockEl.nextElementSibling?.nextElementSibling);
  if (!pane.rowDividerEl && next) {
    next.rowDividerEl.remove();
    next.rowDividerEl = null;
  }
  pane.dockEl.remove();
  const column = state.columns.get(pane.colId);
  const columnEmpty = ![...state.panes.values()].some((p) => p.colId === pane.colId);
  if (column && columnEmpty && pane.colId !== 1) {
    column.dividerEl?.remove();
    column.el.remove();
    state.columns.delete(pane.colId);
  }
  state.columns.get(1).el.style.flex = '';
  // At once, not in a later frame: a click of the user in between must not be overwritten.
  if (typeof activeId === 'number') activateTab(activeId);
  else if (activeId != null) sftpHooks.activateSftpTab(Number(activeId.slice(2)));
  fitNextFrame();
}
