// Selections of the two panes: click toggles, range drags, the rubber band, and the selection bar.
import { esc } from '../workspace/helpers.js';
import { T, bulkDeleteLabel, bulkDownloadLabel, bulkUploadLabel, selectedCount } from './browser-texts.js';
import { bulkDelete } from './file-actions.js';
import { listOf, part, rowEntry, selectionOf, shownOf, tabOf } from './pane-parts.js';
import { bulkDownload, bulkUpload } from './transfers.js';

const DRAG_START_PX = 4;

const moved = (start, ev) => Math.abs(ev.clientX - start.x) >= DRAG_START_PX || Math.abs(ev.clientY - start.y) >= DRAG_START_PX;

// The click that ends a drag over rows lands on a row but is not a toggle. The flag must not
// outlive the events of that release, or it would swallow the next real click.
let swallowClick = false;
export function swallowNextRowClick() {
  swallowClick = true;
  setTimeout(() => {
    swallowClick = false;
  }, 0);
}
export function rowClickSwallowed() {
  const swallowed = swallowClick;
  swallowClick = false;
  return swallowed;
}

// A row that belongs to a selection of more than one entry stands for the whole selection.
export function inMultiSelection(tab, pane, path) {
  const selected = selectionOf(tab, pane);
  return selected.size > 1 && selected.has(path);
}

export function toggleRowSelection(serverId, pane, row) {
  const tab = tabOf(serverId);
  const entry = rowEntry(row);
  if (!tab || !entry) return;
  const selected = selectionOf(tab, pane);
  if (selected.has(entry.path)) selected.delete(entry.path);
  else selected.set(entry.path, entry);
  row.classList.toggle('selected', selected.has(entry.path));
  updateBulkBar(serverId, pane);
}

export function clearSelection(serverId, pane) {
  const tab = tabOf(serverId);
  if (!tab) return;
  selectionOf(tab, pane).clear();
  listOf(tab, pane)
    ?.querySelectorAll('.sftp-file-row.selected')
    .forEach((row) => row.classList.remove('selected'));
  updateBulkBar(serverId, pane);
}

// Brings the rows of `oldRange` and `newRange` (inclusive index pairs, or null) up to date: a row
// in the new range is selected, one outside it only when `base` holds it. Only these rows are
// touched, so a drag over a long list costs what the ranges cost.
function applyRange(selected, list, base, oldRange, newRange) {
  const { entries } = shownOf(list);
  const rows = list.getElementsByClassName('sftp-file-row');
  const inNew = (i) => newRange && i >= newRange[0] && i <= newRange[1];
  const visit = (range) => {
    if (!range) return;
    for (let i = range[0]; i <= range[1]; i++) {
      const entry = entries[i];
      if (inNew(i)) selected.set(entry.path, entry);
      else if (base.has(entry.path)) selected.set(entry.path, base.get(entry.path));
      else selected.delete(entry.path);
      rows[i].classList.toggle('selected', selected.has(entry.path));
    }
  };
  visit(oldRange);
  visit(newRange);
}

function dragSession(onMove, onEnd) {
  const stop = new AbortController();
  document.addEventListener('mousemove', onMove, { signal: stop.signal });
  document.addEventListener(
    'mouseup',
    (ev) => {
      stop.abort();
      onEnd(ev);
    },
    { signal: stop.signal },
  );
}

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
  const start = { x: e.clientX, y: e.clientY };
  const from = Number(row.dataset.index);
  const selected = selectionOf(tab, pane);
  const base = new Map(selected);
  let dragging = false;
  let range = null;
  dragSession(
    (ev) => {
      if (!dragging) {
        if (!moved(start, ev)) return;
        dragging = true;
        beginSelecting(list);
      }
      const over = document.elementFromPoint(ev.clientX, ev.clientY)?.closest('.sftp-file-row');
      const to = over && list.contains(over) ? Number(over.dataset.index) : from;
      const next = [Math.min(from, to), Math.max(from, to)];
      applyRange(selected, list, base, range, next);
      range = next;
      updateBulkBar(serverId, pane);
    },
    () => {
      if (!dragging) return;
      endSelecting(list);
      swallowNextRowClick();
    },
  );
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
  const start = { x: e.clientX, y: e.clientY };
  const origin = listPoint(list, e.clientX, e.clientY);
  const rows = list.getElementsByClassName('sftp-file-row');
  let box = null;
  let range = null;
  dragSession(
    (ev) => {
      if (!box) {
        if (!moved(start, ev)) return;
        box = document.createElement('div');
        box.className = 'sftp-selection-box';
        list.appendChild(box);
        beginSelecting(list);
        if (!additive) clearSelection(serverId, pane);
      }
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
    () => {
      if (!box) {
        clearSelection(serverId, pane);
        return;
      }
      box.remove();
      endSelecting(list);
      swallowNextRowClick();
    },
  );
}

// The bar above a pane's list while it has a selection: the count, transfer, delete, and clear.
export function updateBulkBar(serverId, pane) {
  const tab = tabOf(serverId);
  const bar = part(tab, `${pane}-bulk`);
  if (!bar) return;
  const entries = [...selectionOf(tab, pane).values()];
  if (entries.length === 0) {
    bar.classList.remove('visible');
    bar.innerHTML = '';
    return;
  }
  const n = entries.length;
  const transfer =
    pane === 'local'
      ? `<button class="sftp-bulk-btn upload" data-bulk="transfer">${esc(bulkUploadLabel(n))}</button>`
      : `<button class="sftp-bulk-btn" data-bulk="transfer">${esc(bulkDownloadLabel(n))}</button>`;
  bar.innerHTML =
    `<span class="sftp-bulk-count">${esc(selectedCount(entries))}</span>${transfer}` +
    `<button class="sftp-bulk-btn danger" data-bulk="delete">${esc(bulkDeleteLabel(n))}</button>` +
    `<button class="sftp-bulk-cancel" data-bulk="cancel">${esc(T.clearSelection)}</button>`;
  bar.classList.add('visible');
}

export function wireBulkBar(view, serverId, pane) {
  view.querySelector(`[data-role="${pane}-bulk"]`).addEventListener('click', (e) => {
    const action = e.target.closest('[data-bulk]')?.dataset.bulk;
    if (action === 'transfer') (pane === 'local' ? bulkUpload : bulkDownload)(serverId);
    else if (action === 'delete') bulkDelete(serverId, pane);
    else if (action === 'cancel') clearSelection(serverId, pane);
  });
}
