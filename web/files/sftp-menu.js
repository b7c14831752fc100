// The file browser's context menu: one at a time, built per opening, closed by any press outside.
import { esc } from '../workspace/helpers.js';

const EDGE_PX = 8;
const GUESS_WIDTH = 140;
const GUESS_ROW_HEIGHT = 34;

let open = null;

function hideSftpCtxMenu() {
  if (!open) return;
  document.removeEventListener('mousedown', open.onPress, true);
  open.el.remove();
  open = null;
}

// `items`: {icon?, label, danger?, run} rows and '-' separators.
export function showSftpCtxMenu(x, y, items) {
  hideSftpCtxMenu();
  const el = document.createElement('div');
  el.className = 'context-menu';
  el.innerHTML = items
    .map((item, i) =>
      item === '-'
        ? '<div class="context-separator"></div>'
        : `<div class="context-item${item.danger ? ' danger' : ''}" data-index="${i}"><span class="context-item-icon">${esc(item.icon ?? '•')}</span>${esc(item.label)}</div>`,
    )
    .join('');
  el.addEventListener('click', (e) => {
    const row = e.target.closest('.context-item');
    if (!row) return;
    hideSftpCtxMenu();
    items[Number(row.dataset.index)].run();
  });
  document.body.appendChild(el);
  const width = el.offsetWidth || GUESS_WIDTH;
  const height = el.offsetHeight || GUESS_ROW_HEIGHT * items.filter((i) => i !== '-').length;
  el.style.left = `${Math.max(0, Math.min(x, window.innerWidth - width - EDGE_PX))}px`;
  el.style.top = `${Math.max(0, Math.min(y, window.innerHeight - height - EDGE_PX))}px`;
  const onPress = (e) => {
    if (!el.contains(e.target)) hideSftpCtxMenu();
  };
  document.addEventListener('mousedown', onPress, true);
  open = { el, onPress };
}
