// The panel tabs of pane 1: server list, service list, network graph and tunnels. Each exists at
// most once; its panel is part of pane 1's body, so showing one hides pane 1's terminal container
// and dashboard, and leaves the other panes as they are.
import { esc } from './helpers.js';
import { setPane1PanelHider } from './panes.js';
import { state } from './state.js';
import { panelTab, tabs } from './tabs.js';
import { buildTabMarkup } from './tab-title.js';

// Renderers the list and graph views fill in.
export const panelRenderHooks = {
  renderServerList: () => {},
  renderServiceList: () => {},
  renderNetworkGraph: () => {},
  renderTunnels: () => {},
  cancelNetworkAnimation: () => {},
};

const PANELS = {
  servers: { icon: '☰', prefix: 'list', title: '서버 목록', cls: 'tab-servers-tab', panelId: 'server-list-panel' },
  services: { icon: '▦', prefix: 'list', title: '서비스 목록', cls: 'tab-services-tab', panelId: 'service-list-panel' },
  network: { icon: '◈', prefix: 'graph', title: '네트워크', cls: null, panelId: 'network-panel' },
  tunnels: { icon: '⇆', prefix: 'list', title: '터널', cls: 'tab-tunnels-tab', panelId: 'tunnel-panel' },
};

const buttons = { servers: null, services: null, network: null, tunnels: null };

function hidePanels() {
  for (const kind of Object.keys(PANELS)) document.getElementById(PANELS[kind].panelId).classList.remove('active');
}

function renderPanel(kind) {
  if (kind !== 'network') panelRenderHooks.cancelNetworkAnimation();
  if (kind === 'servers') panelRenderHooks.renderServerList();
  else if (kind === 'services') panelRenderHooks.renderServiceList();
  else if (kind === 'tunnels') panelRenderHooks.renderTunnels();
  else panelRenderHooks.renderNetworkGraph();
}

function showPanel(kind) {
  document.getElementById('dashboard').classList.add('hidden');
  state.panes.get(1).containerEl.classList.add('hidden');
  hidePanels();
  document.getElementById(PANELS[kind].panelId).classList.add('active');
  renderPanel(kind);
}

function hidePanel(kind) {
  if (kind === 'network') panelRenderHooks.cancelNetworkAnimation();
  document.getElementById(PANELS[kind].panelId).classList.remove('active');
}

const activatePanelTab = (kind) => tabs.activate(panelTab(kind));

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
  tabs.add(panelTab(kind), 1);
  activatePanelTab(kind);
}

const closePanelTab = (kind) => tabs.close(panelTab(kind));

function removePanelTab(kind) {
  if (!buttons[kind]) return;
  hidePanel(kind);
  buttons[kind].remove();
  buttons[kind] = null;
  tabs.remove(panelTab(kind));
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
export const openTunnelTab = () => openPanelTab('tunnels');

// Whether the panel of `kind` is the one pane 1 shows.
export const panelShown = (kind) => tabs.shownIn(1) === panelTab(kind);

export function initPanelTabs() {
  tabs.registerTabKind('panel', {
    activate: showPanel,
    deactivate: hidePanel,
    close: removePanelTab,
    button: (kind) => buttons[kind],
  });
  // Pane 1's dashboard hides the panels.
  setPane1PanelHider(() => {
    hidePanels();
    panelRenderHooks.cancelNetworkAnimation();
  });
}
