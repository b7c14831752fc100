// The three panel tabs of pane 1: server list, service list and network graph. Each exists at
// most once; its panel is part of pane 1's body.
import { esc } from './helpers.js';
import { setPane1PanelHider, showPlaceholder } from './panes.js';
import { state } from './state.js';
import { activateTab, panelHooks, sftpHooks } from './terminal-tabs.js';
import { syncTreeStatus } from '../catalogue/tree.js';
import { buildTabMarkup } from './tab-title.js';

// Renderers the list and graph views fill in.
export const panelRenderHooks = {
  renderServerList: () => {},
  renderServiceList: () => {},
  renderNetworkGraph: () => {},
  cancelNetworkAnimation: () => {},
};

const PANELS = {
  servers: { icon: '☰', prefix: 'list', title: '서버 목록', cls: 'tab-servers-tab', panelId: 'server-list-panel' },
  services: { icon: '▦', prefix: 'list', title: '서비스 목록', cls: 'tab-services-tab', panelId: 'service-list-panel' },
  network: { icon: '◈', prefix: 'graph', title: '네트워크', cls: null, panelId: 'network-panel' },
};
// Which tab takes over when a panel tab closes and no terminal or SFTP tab is open.
const CLOSE_FALLBACK = { servers: [], services: ['servers'], network: ['servers', 'services'] };

const buttons = { servers: null, services: null, network: null };

function hidePanels() {
  for (const kind of Object.keys(PANELS)) {
    document.getElementById(PANELS[kind].panelId).classList.remove('active');
    buttons[kind]?.classList.remove('active');
  }
}

function renderPanel(kind) {
  if (kind !== 'servers') panelRenderHooks.cancelNetworkAnimation();
  if (kind === 'servers') panelRenderHooks.renderServerList();
  else if (kind === 'services') panelRenderHooks.renderServiceList();
  else panelRenderHooks.renderNetworkGraph();
}

function activatePanelTab(kind) {
  if (!buttons[kind]) return;
  state.activeTabId = kind;
  document.getElementById('dashboard').classList.add('hidden');
  state.panes.get(1).containerEl.classList.add('hidden');
  hidePanels();
  for (const tab of [...state.tabs.values(), ...state.sftpTabs.values()]) {
    tab.tabEl.classList.remove('active');
    tab.containerEl.classList.remove('active');
  }
  document.getElementById(PANELS[kind].panelId).classList.add('active');
  buttons[kind].classList.add('active');
  renderPanel(kind);
  syncTreeStatus();
}

function openPanelTab(kind) {
  if (buttons[kind]) {
    activatePanelTab(kind);
    return;
  }
  const p = PANELS[kind];
  const btn = document.createElement('div');
  btn.className = p.cls ? `tab ${p.cls}` : 'tab';
  btn.innerHTML = buildTabMarkup(p.icon, p.prefix, esc(p.title));
  btn.addEventListener('click', (e) => {
    if (e.target.closest('.tab-close')) closePanelTab(kind);
    else activatePanelTab(kind);
  });
  state.panes.get(1).tabBarEl.appendChild(btn);
  buttons[kind] = btn;
  activatePanelTab(kind);
}

function closePanelTab(kind) {
  if (!buttons[kind]) return;
  if (kind === 'network') panelRenderHooks.cancelNetworkAnimation();
  buttons[kind].remove();
  buttons[kind] = null;
  document.getElementById(PANELS[kind].panelId).classList.remove('active');
  state.activeTabId = null;
  const firstTerminal = state.tabs.keys().next();
  if (!firstTerminal.done) {
    activateTab(firstTerminal.value);
    return;
  }
  if (sftpHooks.activateFirstSftpTab()) return;
  const next = CLOSE_FALLBACK[kind].find((k) => buttons[k]);
  if (next) activatePanelTab(next);
  else showPlaceholder(1);
}

export const openServerListTab = () => openPanelTab('servers');
export const activateServerListTab = () => activatePanelTab('servers');
export const closeServerListTab = () => closePanelTab('servers');
export const openServiceListTab = () => openPanelTab('services');
export const activateServiceListTab = () => activatePanelTab('services');
export const closeServiceListTab = () => closePanelTab('services');
export const openNetworkTab = () => openPanelTab('network');
export const activateNetworkTab = () => activatePanelTab('network');
export const closeNetworkTab = () => closePanelTab('network');

// A terminal or SFTP tab shown in pane 1, or pane 1's dashboard, hides the panels.
export function initPanelTabs() {
  panelHooks.deactivatePanels = hidePanels;
  setPane1PanelHider(() => {
    hidePanels();
    panelRenderHooks.cancelNetworkAnimation();
  });
}
