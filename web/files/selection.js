// The selections of the two panes as a model: what is selected, the rows that show it, and the
// selection bar that counts it. The gestures that change it live apart, and the bar's buttons are
// routed by the view.
import { esc } from '../workspace/helpers.js';
import { T, bulkDeleteLabel, bulkDownloadLabel, bulkUploadLabel, selectedCount } from './browser-texts.js';
import { listOf, part, rowEntry, selectionOf, shownOf, tabOf } from './pane-parts.js';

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
export function applyRange(selected, list, base, oldRange, newRange) {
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
