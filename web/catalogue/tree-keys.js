// The server tree by keyboard: up and down walk the shown rows, left folds a group (or goes to
// the group a row is in), right opens one, Enter opens a server's connection dialog.
import { state } from '../workspace/state.js';
import { catalogueHooks } from './hooks.js';
import { toggleGroup } from './tree.js';

const FOCUS = 'tree-focus';
const treeEl = () => document.getElementById('server-tree');
const shownRows = () => [...treeEl().querySelectorAll('.tree-group-header, .tree-item')].filter((r) => r.offsetParent !== null);

function focusRow(row) {
  if (!row) return;
  treeEl().querySelector(`.${FOCUS}`)?.classList.remove(FOCUS);
  row.classList.add(FOCUS);
  row.scrollIntoView({ block: 'nearest' });
}

const isHeader = (row) => row.classList.contains('tree-group-header');
const isOpenGroup = (header) => !header.parentElement.classList.contains('collapsed');
// The header of the group a row is drawn in.
const parentHeader = (row) => row.closest('.tree-group-children')?.parentElement.querySelector(':scope > .tree-group-header') ?? null;

function onKey(e) {
  // A dialog opened from the tree keeps the keys while it is open.
  if (document.querySelector('.modal-overlay:not(.hidden), .confirm-overlay')) return;
  const rows = shownRows();
  if (rows.length === 0) return;
  const current = rows.find((r) => r.classList.contains(FOCUS)) ?? null;
  const at = current ? rows.indexOf(current) : -1;
  const act = {
    ArrowDown: () => focusRow(rows[Math.min(at + 1, rows.length - 1)]),
    ArrowUp: () => focusRow(rows[Math.max(at - 1, 0)]),
    ArrowLeft: () => {
      if (!current) return;
      if (isHeader(current) && isOpenGroup(current)) toggleGroup(current);
      else focusRow(parentHeader(isHeader(current) ? current.parentElement : current));
    },
    ArrowRight: () => {
      if (current && isHeader(current) && !isOpenGroup(current)) toggleGroup(current);
    },
    Enter: () => {
      if (!current) return;
      if (isHeader(current)) {
        toggleGroup(current);
        return;
      }
      const server = state.servers.find((s) => s.id === Number(current.dataset.serverId));
      if (server) catalogueHooks.openConnDialog(server);
    },
  }[e.key];
  if (!act) return;
  e.preventDefault();
  act();
}

export function initTreeKeys() {
  const tree = treeEl();
  tree.tabIndex = 0;
  tree.addEventListener('keydown', onKey);
  // The first key lands on the first row; a click puts the mark where the pointer was.
  tree.addEventListener('focus', () => {
    if (!tree.querySelector(`.${FOCUS}`)) focusRow(shownRows()[0]);
  });
  tree.addEventListener('mousedown', (e) => focusRow(e.target.closest('.tree-group-header, .tree-item')));
}
