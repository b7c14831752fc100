// Dragging file rows from one pane of an SFTP tab onto the other, into the other pane's folder or
// the folder row under the pointer. What a drop does is the view's to say.
import { dragSession } from '../workspace/gestures.js';
import { listOf, rowEntry, selectionOf, tabOf } from './pane-parts.js';
import { inMultiSelection } from './selection.js';
import { dropFolder } from './transfer-plan.js';
import { itemCount } from './transfer-texts.js';

const GHOST_DX = 12;
const GHOST_DY = -10;

// The row being dragged: {kind, serverId, path, name, is_dir}, or null.
let _sftpDrag = null;

const otherPane = (kind) => (kind === 'local' ? 'remote' : 'local');

// The other pane's file list under (x, y): a directory row of it, or the list itself; with the
// folder the items go to. Null when the point is outside that list.
export function sftpDropTarget(x, y, drag) {
  const tab = tabOf(drag?.serverId);
  if (!tab) return null;
  const pane = otherPane(drag.kind);
  const list = listOf(tab, pane);
  if (!list) return null;
  const r = list.getBoundingClientRect();
  if (x < r.left || x > r.right || y < r.top || y > r.bottom) return null;
  const dir = pane === 'local' ? tab.localPath : tab.currentPath;
  const row = document.elementFromPoint(x, y)?.closest('.sftp-file-row');
  if (row && row.classList.contains('is-dir') && list.contains(row)) {
    const label = row.querySelector('.sftp-file-label')?.textContent ?? '';
    return { el: row, folder: dropFolder(dir, label) };
  }
  return { el: list, folder: dir };
}

function markTarget(target) {
  document.querySelectorAll('.sftp-drop-hover').forEach((el) => {
    if (el !== target?.el) el.classList.remove('sftp-drop-hover');
  });
  target?.el.classList.add('sftp-drop-hover');
}

// `onDrop(items, folder)`: the rows dragged (the whole selection when the row is part of one) let
// go over the other pane.
export function sftpRowMousedown(e, serverId, pane, row, onDrop) {
  if (e.button !== 0 || e.metaKey || e.ctrlKey || e.shiftKey) return;
  if (e.target.closest('.sftp-row-actions, button, input')) return;
  const entry = rowEntry(row);
  if (!entry) return;
  let ghost = null;
  dragSession(e, {
    start: () => {
      _sftpDrag = { kind: pane, serverId, path: entry.path, name: entry.name, is_dir: !!entry.is_dir };
      row.classList.add('dragging-local');
      document.body.classList.add('sftp-dragging');
      ghost = document.createElement('div');
      ghost.className = 'sftp-drag-ghost';
      const tab = tabOf(serverId);
      ghost.textContent = tab && inMultiSelection(tab, pane, entry.path) ? itemCount(selectionOf(tab, pane).size) : entry.name;
      document.body.appendChild(ghost);
    },
    move: (ev) => {
      ev.preventDefault();
      ghost.style.left = `${ev.clientX + GHOST_DX}px`;
      ghost.style.top = `${ev.clientY + GHOST_DY}px`;
      markTarget(sftpDropTarget(ev.clientX, ev.clientY, _sftpDrag));
    },
    end: (ev) => {
      const drag = _sftpDrag;
      _sftpDrag = null;
      ghost.remove();
      row.classList.remove('dragging-local');
      document.body.classList.remove('sftp-dragging');
      markTarget(null);
      const target = sftpDropTarget(ev.clientX, ev.clientY, drag);
      const tab = tabOf(serverId);
      if (!target || !tab) return;
      onDrop(inMultiSelection(tab, pane, entry.path) ? [...selectionOf(tab, pane).values()] : [entry], target.folder);
    },
  });
}
