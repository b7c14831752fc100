// Column and row dividers: a drag gives the column or pane before the divider a fixed size, and
// the terminals are fitted at most once per animation frame.
import { dividerColumnWidth, dividerPaneHeight } from './drop-zones.js';
import { dragSession } from './gestures.js';
import { fitAllTabs } from './panes.js';
import { state } from './state.js';

function dragDivider(divider, e, resize) {
  e.preventDefault();
  const start = { x: e.clientX, y: e.clientY };
  let fitQueued = false;
  dragSession(e, {
    immediate: true,
    start: () => divider.classList.add('dragging'),
    move: (ev) => {
      resize(ev.clientX - start.x, ev.clientY - start.y);
      if (fitQueued) return;
      fitQueued = true;
      requestAnimationFrame(() => {
        fitQueued = false;
        fitAllTabs();
      });
    },
    end: () => {
      divider.classList.remove('dragging');
      fitAllTabs();
    },
  });
}

function startColumnDrag(divider, e) {
  const area = document.getElementById('pane-area');
  const left = divider.previousElementSibling;
  if (!left?.classList.contains('pane-column')) return;
  const dividers = [...area.querySelectorAll(':scope > .pane-divider')];
  const usable = area.getBoundingClientRect().width - dividers.reduce((w, d) => w + d.getBoundingClientRect().width, 0);
  const startWidth = left.getBoundingClientRect().width;
  const count = state.columns.size;
  dragDivider(divider, e, (dx) => {
    left.style.flex = `0 0 ${dividerColumnWidth(startWidth, dx, usable, count)}px`;
  });
}

function startRowDrag(divider, e) {
  const above = divider.previousElementSibling;
  const column = divider.parentElement;
  if (!above?.classList.contains('dock-pane')) return;
  const dividers = [...column.querySelectorAll(':scope > .pane-row-divider')];
  const usable = column.getBoundingClientRect().height - dividers.reduce((h, d) => h + d.getBoundingClientRect().height, 0);
  const startHeight = above.getBoundingClientRect().height;
  dragDivider(divider, e, (_dx, dy) => {
    above.style.flex = `0 0 ${dividerPaneHeight(startHeight, dy, usable)}px`;
  });
}

// One page-lifetime listener on the docking area serves every divider, present and future.
export function initPaneDividers() {
  document.getElementById('pane-area').addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    if (e.target.classList.contains('pane-divider')) startColumnDrag(e.target, e);
    else if (e.target.classList.contains('pane-row-divider')) startRowDrag(e.target, e);
  });
}
