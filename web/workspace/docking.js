// The docking area: creating columns and panes, closing panes, and moving tabs between panes.
import { esc } from './helpers.js';
import { fitAllTabs, observePaneContainer, showPlaceholder, unobservePaneContainer } from './panes.js';
import { state } from './state.js';
import { sftpTab, tabs, terminalTab } from './tabs.js';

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
    '<button class="tab-btn-split" data-tip="패널 닫기">✕</button></div>' +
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

const MIN_COLUMN_WIDTH = 200;

// Whether one more column still leaves every column at least its narrowest width.
export function roomForColumn() {
  const area = paneArea();
  const dividers = [...area.querySelectorAll(':scope > .pane-divider')].reduce((w, d) => w + d.getBoundingClientRect().width, 0);
  const divider = area.querySelector(':scope > .pane-divider')?.getBoundingClientRect().width ?? 4;
  return (area.getBoundingClientRect().width - dividers - divider) / (state.columns.size + 1) >= MIN_COLUMN_WIDTH;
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

// The record of a tab, terminal or SFTP, whichever registry holds it.
const recordOf = (id) => (id.kind === 'terminal' ? state.tabs.get(id.key) : state.sftpTabs.get(id.key));

// Moves the tab's button and view into the pane; the registry decides what each pane shows.
// A pane left empty by a move closes (pane 1 shows its dashboard instead).
function moveInto(id, paneId, activate) {
  const tab = recordOf(id);
  const target = state.panes.get(paneId);
  const sourceId = tab.paneId;
  tab.paneId = paneId;
  target.tabBarEl.appendChild(tab.tabEl);
  target.containerEl.appendChild(tab.containerEl);
  tabs.move(id, paneId, activate);
  return sourceId;
}

function moveTo(id, paneId, activate) {
  const tab = recordOf(id);
  if (!tab || tab.paneId === paneId || !state.panes.has(paneId)) return;
  const sourceId = moveInto(id, paneId, activate);
  if (sourceId !== 1 && state.panes.has(sourceId) && tabs.tabsIn(sourceId).length === 0) destroyPane(sourceId);
}

export const moveTabToPane = (id, paneId, activate = true) => moveTo(terminalTab(id), paneId, activate);
export const moveSftpTabToPane = (serverId, paneId, activate = true) => moveTo(sftpTab(serverId), paneId, activate);

export function destroyPane(paneId) {
  const pane = state.panes.get(paneId);
  if (paneId === 1 || !pane) return;
  const active = tabs.activeTab();
  const activeWasHere = active != null && tabs.paneOf(active) === paneId;
  // Unregistered first, so that the moves below do not close this pane again.
  state.panes.delete(paneId);
  for (const id of tabs.tabsIn(paneId)) moveInto(id, 1, false);
  tabs.dropPane(paneId);
  unobservePaneContainer(pane.containerEl);
  pane.rowDividerEl?.remove();
  // The pane below a column's first pane becomes the first: its divider has nothing above it.
  const next = [...state.panes.values()].find((p) => p.colId === pane.colId && p.dockEl === pane.dockEl.nextElementSibling?.nextElementSibling);
  if (!pane.rowDividerEl && next) {
    next.rowDividerEl.remove();
    next.rowDividerEl = null;
  }
  pane.dockEl.remove();
  // A height set by a divider was a share of the column with this pane in it: the panes left
  // take equal shares again, so none leaves an empty band.
  for (const p of state.panes.values()) if (p.colId === pane.colId) p.dockEl.style.flex = '';
  const column = state.columns.get(pane.colId);
  const columnEmpty = ![...state.panes.values()].some((p) => p.colId === pane.colId);
  if (column && columnEmpty && pane.colId !== 1) {
    column.dividerEl?.remove();
    column.el.remove();
    state.columns.delete(pane.colId);
  }
  state.columns.get(1).el.style.flex = '';
  // At once, not in a later frame: a click of the user in between must not be overwritten.
  if (activeWasHere) tabs.activate(active);
  fitNextFrame();
}
