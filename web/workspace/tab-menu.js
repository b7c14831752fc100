// The terminal tab's context menu: move the tab to another pane or to a new one; broadcast input.
import { createPane, createPaneBelow, moveTabToPane } from './docking.js';
import { openMenu } from './menu.js';
import { state } from './state.js';
import { BROADCAST_TEXTS, isBroadcasting, toggleBroadcast } from './broadcast.js';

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
  openMenu(document.getElementById('tab-ctx-menu'), items, { x, y });
}

export function tabBarRightClick(e) {
  if (!e.target.closest('.terminal-tabs')) return;
  e.preventDefault();
  const tabEl = e.target.closest('.tab');
  const id = tabEl?.dataset.sessionId;
  if (id == null) return;
  showTabCtxMenu(e.clientX, e.clientY, Number(id));
}

// Page-lifetime: one listener on the docking area serves every tab bar, present and future.
export function initTabCtxMenu() {
  document.getElementById('pane-area').addEventListener('contextmenu', tabBarRightClick);
}
