// Menus on the page, one way for all of them: one open at a time, placed inside the window, closed
// by a press outside it or by Escape, and worked by keyboard (up and down move, Enter or Space
// picks, Home and End jump). Closing gives the focus back to where it was when the menu opened.
import { esc } from './helpers.js';

// A menu built for one opening (no element of its own in the page) is removed when it closes.
let open = null;

const EDGE_PX = 8;

function closeMenu({ refocus = true } = {}) {
  if (!open) return;
  const { menu, built, stop, returnTo, onClose } = open;
  open = null;
  stop.abort();
  if (built) menu.remove();
  else menu.classList.add('hidden');
  if (refocus && returnTo?.isConnected) returnTo.focus({ preventScroll: true });
  onClose?.();
}

export const menuOpen = (menu) => open?.menu === menu;

function rowMarkup(item, i) {
  const icon = item.icon ? `<span class="context-icon">${esc(item.icon)}</span>` : '';
  const id = item.id ? ` id="${esc(item.id)}"` : '';
  return `<div class="context-item${item.danger ? ' danger' : ''}"${id} role="menuitem" tabindex="-1" data-index="${i}">${icon}${esc(item.label)}</div>`;
}

function place(menu, at) {
  let { x, y } = at;
  if (at.below) {
    const r = at.below.getBoundingClientRect();
    x = r.left;
    y = r.bottom + 4;
  }
  const width = menu.offsetWidth;
  const height = menu.offsetHeight;
  menu.style.left = `${Math.max(0, Math.min(x, window.innerWidth - width - EDGE_PX))}px`;
  menu.style.top = `${Math.max(0, Math.min(y, window.innerHeight - height - EDGE_PX))}px`;
}

function moveFocus(menu, step) {
  const rows = [...menu.querySelectorAll('.context-item')];
  if (rows.length === 0) return;
  const at = rows.indexOf(document.activeElement);
  let next;
  if (step === 'first') next = 0;
  else if (step === 'last') next = rows.length - 1;
  else next = at < 0 ? (step > 0 ? 0 : rows.length - 1) : (at + step + rows.length) % rows.length;
  rows[next].focus({ preventScroll: true });
}

const KEYS = { ArrowDown: 1, ArrowUp: -1, Home: 'first', End: 'last' };

// Opens `items` ({label, icon?, danger?, id?, run} rows and '-' separators) in `menu`,
// a menu element of the page, or in one made for this opening when `menu` is null. `at` is a
// point {x, y} or {below: element}. The first row takes the focus when `focusFirst` (opened by
// keyboard); otherwise the menu itself holds it, so arrows and Escape reach it.
export function openMenu(menu, items, at, { focusFirst = false, onClose } = {}) {
  const returnTo = open?.returnTo ?? document.activeElement;
  closeMenu({ refocus: false });
  const built = !menu;
  if (built) {
    menu = document.createElement('div');
    menu.className = 'context-menu';
    document.body.appendChild(menu);
  }
  menu.setAttribute('role', 'menu');
  menu.tabIndex = -1;
  menu.innerHTML = items.map((item, i) => (item === '-' ? '<div class="context-separator"></div>' : rowMarkup(item, i))).join('');
  menu.classList.remove('hidden');
  place(menu, at);

  const stop = new AbortController();
  const pick = (row) => {
    const item = items[Number(row.dataset.index)];
    closeMenu();
    item.run();
  };
  menu.addEventListener(
    'click',
    (e) => {
      const row = e.target.closest('.context-item');
      if (row) pick(row);
    },
    { signal: stop.signal },
  );
  menu.addEventListener('mousemove', (e) => e.target.closest('.context-item')?.focus({ preventScroll: true }), { signal: stop.signal });
  // Taken before anything else sees the key: a terminal would read Escape as the start of a sequence.
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key === 'Escape') closeMenu();
      else if (e.key in KEYS) moveFocus(menu, KEYS[e.key]);
      else if (e.key === 'Enter' || e.key === ' ') {
        const row = document.activeElement?.closest?.('.context-item');
        if (row && menu.contains(row)) pick(row);
      } else if (e.key === 'Tab') closeMenu();
      else return;
      e.preventDefault();
      e.stopPropagation();
    },
    { capture: true, signal: stop.signal },
  );
  document.addEventListener(
    'mousedown',
    (e) => {
      if (!menu.contains(e.target)) closeMenu({ refocus: false });
    },
    { capture: true, signal: stop.signal },
  );
  open = { menu, built, stop, returnTo, onClose };
  if (focusFirst) moveFocus(menu, 'first');
  else menu.focus({ preventScroll: true });
  return menu;
}
