// The terminal tab's context menu: move the tab to another pane or to a new one; broadcast input.
import { createPane, createPaneBelow, moveTabToPane } from './docking.js';
import { esc, placeMenu } from './helpers.js';
import { state } from './state.js';
import { BROADCAST_TEXTS, isBroadcasting, toggleBroadcast } from './broadcast.js';

const MENU_WIDTH = 170;
const MENU_HEIGHT = 40;
const menuEl = () => document.getElementById('tab-ctx-menu');

export function hideTabCtxMenu() {
  menuEl().classList.add('hidden');
}

export function showTabCtxMenu(x, y, id) {
  const tab = state.tabs.get(id);
  if (!tab) return;
  const items = [...state.panes.keys()]
    .filter((paneId) => paneId !== tab.paneId)
    .map((paneId) => ({ label: `↔ 패널 ${paneId}로 이동`, run: () => moveTabToPane(id, paneId) }));
  items.push({ label: '+ 오른쪽 새 패널로 이동', run: () => moveTabToPane(id, createPane()) });
  items.push({
    label: '+ 아래 새 패널로 이동',
    run: () => {
      const below = createPaneBelow(state.tabs.get(id)?.paneId);
      if (below != null) moveTabToPane(id, below);
    },
  });
  items.push({ label: `${isBroadcasting() ? '✓ ' : ''}${BROADCAST_TEXTS.toggle}`, run: toggleBroadcast });
  const menu = menuEl();
  menu.innerHTML = items.map((item, i) => `<div class="context-item" data-index="${i}">${esc(item.label)}</div>`).join('');
  for (const row of menu.querySelectorAll('.context-item')) {
    row.addEventListener('click', () => {
      hideTabCtxMenu();
      items[Number(row.dataset.index)].run();
    });
  }
  placeMenu(menu, x, y, MENU_WIDTH, MENU_HEIGHT);
}

export function tabBarRightClick(e) {
  if (!e.target.closest('.terminal-tabs')) return;
  e.preventDefault();
  const tabEl = e.target.closest('.tab');
  const id = tabEl?.dataset.sessionId;
  if (id == null) return;
  showTabCtxMenu(e.clientX, e.clientY, Number(id));
}

// Page-lifetime: one listener on the docking area serves every tab bar, present and future; the
// menu closes on any click outside it.
export function initTabCtxMenu() {
  document.getElementById('pane-area').addEventListener('contextmenu', tabBarRightClick);
  document.addEventListener('click', (e) => {
    if (!menuEl().contains(e.target)) hideTabCtxMenu();
  });
}
