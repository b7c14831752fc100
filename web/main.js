// Page start-up: wires every part of the page, then loads the catalogue and draws it.
import { initAppTitle } from './workspace/app-title.js';
import { applyAppTransparency } from './workspace/appearance.js';
import { isApplePlatform, isWindowsPlatform, showToast } from './workspace/helpers.js';
import { initPane1, initResizeObserver, initTabStripWheel, revealInStrip, setPane1PlaceholderRenderer, showPlaceholder } from './workspace/panes.js';
import { initSettingsDialog, openSettingsModal, setSettingsPageHook } from './workspace/settings.js';
import { initAbout, initResizeHandle, initSidebarMenu, initSidebarToggle, showAbout } from './workspace/sidebar.js';
import { state } from './workspace/state.js';
import { updateStatusBar } from './workspace/status-bar.js';
import { loadTermSettings } from './workspace/term-settings.js';
import { disposePreviewTerm, initPreviewTerm, initTerminalSettingsPage, renderTerminalSettings } from './workspace/terminal-settings-page.js';
import { initFontSizeKeys } from './workspace/font-size-keys.js';
import { createPane, roomForColumn } from './workspace/docking.js';
import { initPaneDividers } from './workspace/pane-dividers.js';
import { tabs } from './workspace/tabs.js';
import { initTabKeys } from './workspace/tab-keys.js';
import { initTooltips } from './workspace/tooltips.js';
import { initTabCtxMenu } from './workspace/tab-menu.js';
import { initPanelTabs, openNetworkTab, openServerListTab, openServiceListTab, openTunnelTab, panelRenderHooks, panelShown } from './workspace/panel-tabs.js';
import { autoStartForwards, initTunnels, reloadForwards, renderTunnelPanel } from './catalogue/tunnel-panel.js';
import { initForwardDialog, openForwardDialog } from './catalogue/forward-dialog.js';
import { activateTab, closeTab, initTerminalTabs, openTab } from './workspace/terminal-tabs.js';
import { ownLogin } from './catalogue/connection-args.js';
import { BROADCAST_TEXTS, broadcastToGroup, initBroadcast, toggleBroadcast } from './workspace/broadcast.js';
import { initPalette } from './workspace/palette.js';
import { initAskpassDialog } from './workspace/askpass-dialog.js';
import { initConnDialog, openConnDialog } from './catalogue/conn-dialog.js';
import { loadData } from './catalogue/data.js';
import { showBrokenCatalogue } from './catalogue/broken-catalogue.js';
import { showReadOnlyNotice, showUnreadableNotice } from './catalogue/catalogue-notices.js';
import { withReadablePasswords } from './catalogue/password-recovery.js';
import { invoke } from './workspace/bridge-client.js';
import { deleteGroup, initGroupManager, renderGroupManagerList, startEditGroup } from './catalogue/group-manager.js';
import { catalogueHooks } from './catalogue/hooks.js';
import { confirmDeleteServer, initServerDialog, openServerModal } from './catalogue/server-dialog.js';
import { buildServerTree, initTreeMenus, reloadAndRedraw, syncTreeStatus } from './catalogue/tree.js';
import { initTreeKeys } from './catalogue/tree-keys.js';
import { initUserPicker } from './catalogue/user-picker.js';
import { initTransfers } from './files/transfers.js';
import { initOsDrops } from './files/os-drops.js';
import { activateSftpTab, initSftpTabs, openSftpTab } from './files/sftp-tab.js';
import { initBackupPage } from './catalogue/backup.js';
import { initSshImportPage, loadSshImportPage } from './catalogue/ssh-config-import.js';
import { quickServerInput } from './catalogue/server-input.js';
import { initRecentCards, renderDashboard } from './catalogue/recent-cards.js';
import { redrawServerListPanel, renderServerListPanel } from './catalogue/server-list-panel.js';
import { initServiceEditDialog, setServiceSavedHandler } from './catalogue/service-edit.js';
import { redrawServiceListPanel } from './catalogue/service-list-panel.js';
import { initServicesDialog, openServicesModal, refreshServicesModal } from './catalogue/services-dialog.js';
import { initWebLinks, showWebSvcContextMenu } from './catalogue/web-links.js';
import { cancelNetworkAnimation, initNetworkGraph, renderNetworkGraph } from './catalogue/network-graph.js';

// Uncaught failures are shown, not swallowed.
window.addEventListener('error', (e) => showToast(`오류: ${e.message}`));
window.addEventListener('unhandledrejection', (e) => showToast(`오류: ${e.reason}`));

if (isApplePlatform()) document.documentElement.classList.add('platform-mac');
if (isWindowsPlatform()) document.documentElement.classList.add('platform-win');

initAppTitle();
initTooltips();
state.termSettings = loadTermSettings();

Object.assign(catalogueHooks, {
  openTab: (server) => withReadablePasswords(server, (s) => {
    autoStartForwards(s);
    return openTab(s);
  }),
  openSftpTab: (server) => withReadablePasswords(server, openSftpTab),
  closeTab,
  openConnDialog,
  openServerModal,
  confirmDeleteServer,
  deleteGroup,
  editGroup: (group) => {
    openSettingsModal('groups');
    startEditGroup(group.id);
  },
  openServices: openServicesModal,
  openForwards: (server) => {
    openTunnelTab();
    openForwardDialog(null, server.id);
  },
  broadcastToGroup: (group) =>
    broadcastToGroup(
      state.servers.filter((s) => s.group_id === group.id),
      (server) => withReadablePasswords(server, (s) => openTab(s, ownLogin(s))),
    ),
  showWebSvcContextMenu,
  catalogueChanged: () => {
    updateStatusBar();
    // A deleted server took its forwards with it; a restore brought others.
    reloadForwards().catch(() => {});
    if (panelShown('servers')) redrawServerListPanel();
    else if (panelShown('services')) redrawServiceListPanel();
    else if (panelShown('network')) renderNetworkGraph();
    if (!document.getElementById('dashboard').classList.contains('hidden')) renderDashboard();
  },
  statusChanged: updateStatusBar,
});

initTerminalTabs();
initAskpassDialog();
initTransfers();
initOsDrops();
initSftpTabs();
tabs.onPaneEmpty(showPlaceholder);
tabs.onTabsChanged(syncTreeStatus);
// The active tab is never left cut off at an end of a scrolled strip.
tabs.onTabsChanged(() => revealInStrip(tabs.buttonOf(tabs.activeTab())));
initPaneDividers();
initTabStripWheel();
initTabCtxMenu();
initPanelTabs();
Object.assign(panelRenderHooks, { renderServerList: () => renderServerListPanel(''), renderServiceList: redrawServiceListPanel });
Object.assign(panelRenderHooks, { renderNetworkGraph, cancelNetworkAnimation, renderTunnels: renderTunnelPanel });
initTunnels({ shown: () => panelShown('tunnels') });
initForwardDialog(reloadForwards);
initNetworkGraph();
// The graph is laid out for the panel's size: a new size lays it out again, once it has settled.
let graphResizeTimer = null;
window.addEventListener('resize', () => {
  clearTimeout(graphResizeTimer);
  graphResizeTimer = setTimeout(() => {
    if (panelShown('network')) renderNetworkGraph();
  }, 150);
});
document.getElementById('btn-split-pane').addEventListener('click', () => {
  if (roomForColumn()) createPane();
});
initTreeMenus();
initTreeKeys();
initConnDialog();
initServerDialog();
initUserPicker();
initServicesDialog();
initServiceEditDialog();
setServiceSavedHandler((serverId) => {
  if (panelShown('services')) redrawServiceListPanel();
  else if (panelShown('network')) renderNetworkGraph();
  refreshServicesModal(serverId);
});
initWebLinks();
setPane1PlaceholderRenderer(renderDashboard);
initRecentCards();
initGroupManager();
initBackupPage();
initSshImportPage();
initSettingsDialog();
setSettingsPageHook('opened', () => {
  renderGroupManagerList();
  renderTerminalSettings();
});
setSettingsPageHook('terminal', initPreviewTerm);
setSettingsPageHook('import', loadSshImportPage);
setSettingsPageHook('closed', disposePreviewTerm);
initTerminalSettingsPage();
initFontSizeKeys();
initTabKeys();
initAbout();
initSidebarToggle();
initSidebarMenu([
  { icon: '☰', label: '서버 전체 목록', run: openServerListTab },
  { icon: '▦', label: '서비스 전체 목록', run: openServiceListTab },
  { icon: '⇆', label: '터널', run: openTunnelTab },
  '-',
  { icon: '⚙', label: '설정', run: () => openSettingsModal('groups') },
  '-',
  { icon: 'ℹ', label: '정보', run: showAbout },
]);
document.getElementById('btn-add-server').addEventListener('click', () => openServerModal());
initPalette({
  openTerminal: catalogueHooks.openTab,
  openSftp: catalogueHooks.openSftpTab,
  activateTerminal: activateTab,
  activateSftp: activateSftpTab,
  saveServer: async (login) => {
    const { id } = await invoke('db_add_server', { server: quickServerInput(login) });
    await reloadAndRedraw();
    return state.servers.find((s) => s.id === id) ?? null;
  },
  actions: [
    { label: '새 서버', run: () => openServerModal() },
    { label: '설정', run: () => openSettingsModal('groups') },
    { label: '터미널 설정', run: () => openSettingsModal('terminal') },
    { label: '백업', run: () => openSettingsModal('backup') },
    { label: 'SSH 설정 가져오기', run: () => openSettingsModal('import') },
    { label: '서버 전체 목록', run: openServerListTab },
    { label: '서비스 전체 목록', run: openServiceListTab },
    { label: '네트워크 그래프', run: openNetworkTab },
    { label: '터널', run: openTunnelTab },
    { label: BROADCAST_TEXTS.toggle, run: toggleBroadcast },
    { label: '정보', run: showAbout },
  ],
});
initBroadcast();

document.addEventListener('DOMContentLoaded', async () => {
  applyAppTransparency(state.termSettings);
  initPane1();
  try {
    const catalogue = await invoke('catalogue_state');
    if (catalogue.status === 'broken') await showBrokenCatalogue(catalogue);
    else if (catalogue.status === 'read_only') showReadOnlyNotice(catalogue.path);
    await loadData();
  } catch (e) {
    showToast(`서버 목록을 불러오지 못했습니다: ${e}`, { duration: 10000 });
    return;
  }
  buildServerTree();
  reloadForwards().catch((e) => showToast(`포워딩 목록을 불러오지 못했습니다: ${e}`));
  initResizeHandle();
  initResizeObserver();
  showPlaceholder(1);
  updateStatusBar();
  showUnreadableNotice();
});
