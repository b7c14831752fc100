// The parts of an SFTP tab's view, and what each of its lists shows.
import { state } from '../workspace/state.js';

export const tabOf = (serverId) => state.sftpTabs.get(serverId) ?? null;

// A part of the view by its role, or null.
export const part = (tab, role) => tab?.containerEl?.querySelector(`[data-role="${role}"]`) ?? null;
export const listOf = (tab, pane) => part(tab, `${pane}-file-list`);
export const selectionOf = (tab, pane) => (pane === 'remote' ? tab.remoteSelected : tab.localSelected);

// Rows keep their entries here, by list: the directory drawn and its entries in row order.
const shown = new WeakMap();

export function setShown(list, path, entries) {
  shown.set(list, { path, entries });
}

export const shownOf = (list) => (list ? shown.get(list) ?? null : null);

// The FileEntry a row stands for.
export function rowEntry(row) {
  return shown.get(row.closest('.sftp-file-list'))?.entries[Number(row.dataset.index)] ?? null;
}
