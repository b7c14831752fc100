// The gestures that change a pane's selection: range drags from a row and the rubber band from
// the empty list. The click that ends such a drag is the drag's, not a toggle of a row.
import { dragSession } from '../workspace/gestures.js';
import { selectionOf, shownOf, tabOf } from './pane-parts.js';
import { applyRange, clearSelection, updateBulkBar } from './selection.js';

function beginSelecting(list) {
  list.classList.add('selecting');
  document.body.classList.add('sftp-no-select');
  window.getSelection()?.removeAllRanges();
}

function endSelecting(list) {
  list.classList.remove('selecting');
  document.body.classList.remove('sftp-no-select');
}

// ⌘, Ctrl or Shift pressed on a row: dragging adds every row from the pressed one to the one
// under the pointer to what was selected at the press.
export function startSftpSelectionDrag(e, serverId, pane, row) {
  const tab = tabOf(serverId);
  const list = row.closest('.sftp-file-list');
  if (!tab || !shownOf(list)) return;
  const from = Number(row.dataset.index);
  const selected = selectionOf(tab, pane);
  const base = new Map(selected);
  let range = null;
  dragSession(e, {
    start: () => beginSelecting(list),
    move: (ev) => {
      const over = document.elementFromPoint(ev.clientX, ev.clientY)?.closest('.sftp-file-row');
      const to = over && list.contains(over) ? Number(over.dataset.index) : from;
      const next = [Math.min(from, to), Math.max(from, to)];
      applyRange(selected, list, base, range, next);
      range = next;
      updateBulkBar(serverId, pane);
    },
    end: () => endSelecting(list),
  });
}

// A point of the window in the list's content coordinates, which scrolling does not move.
function listPoint(list, x, y) {
  const box = list.getBoundingClientRect();
  return { x: x - box.left + list.scrollLeft, y: y - box.top + list.scrollTop };
}

// The first and last index of the rows that meet the vertical span [top, bottom] (list content
// coordinates), or null. Rows stack in index order, so two binary searches find them.
function rowsBetween(list, rows, top, bottom) {
  const offset = list.getBoundingClientRect().top - list.scrollTop;
  const first = (pred) => {
    let lo = 0;
    let hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const box = rows[mid].getBoundingClientRect();
      if (pred(box.top - offset, box.bottom - offset)) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  const a = first((_rowTop, rowBottom) => rowBottom > top);
  const b = first((rowTop) => rowTop >= bottom) - 1;
  return a <= b ? [a, b] : null;
}

// Rows all span the same columns: whether the band meets them across is the same for each.
function meetsRows(list, row, left, right) {
  const box = row.getBoundingClientRect();
  const origin = list.getBoundingClientRect().left - list.scrollLeft;
  return left < box.right - origin && right > box.left - origin;
}

// A press on the list outside the rows: a rubber band selects the rows it meets (added to the
// selection when ⌘, Ctrl or Shift was held, else in its place); a press without a drag clears.
export function startSftpBoxSelection(e, serverId, pane, list) {
  const tab = tabOf(serverId);
  if (!tab) return;
  const additive = e.metaKey || e.ctrlKey || e.shiftKey;
  const selected = selectionOf(tab, pane);
  const base = additive ? new Map(selected) : new Map();
  const origin = listPoint(list, e.clientX, e.clientY);
  const rows = list.getElementsByClassName('sftp-file-row');
  let box = null;
  let range = null;
  dragSession(e, {
    start: () => {
      box = document.createElement('div');
      box.className = 'sftp-selection-box';
      list.appendChild(box);
      beginSelecting(list);
      if (!additive) clearSelection(serverId, pane);
    },
    move: (ev) => {
      const p = listPoint(list, ev.clientX, ev.clientY);
      const left = Math.min(origin.x, p.x);
      const top = Math.min(origin.y, p.y);
      const right = Math.max(origin.x, p.x);
      const bottom = Math.max(origin.y, p.y);
      Object.assign(box.style, { left: `${left}px`, top: `${top}px`, width: `${right - left}px`, height: `${bottom - top}px` });
      const next = rows.length > 0 && shownOf(list) && meetsRows(list, rows[0], left, right) ? rowsBetween(list, rows, top, bottom) : null;
      if (shownOf(list)) applyRange(selected, list, base, range, next);
      range = next;
      updateBulkBar(serverId, pane);
    },
    end: () => {
      box.remove();
      endSelecting(list);
    },
    click: () => clearSelection(serverId, pane),
  });
}
