// The terminal's right-click menu: copy, paste, select all, find, clear, broadcast input, and the
// terminal's log.
import { fillMenu, placeMenu } from './helpers.js';
import { copySelection, pasteClipboard } from './terminal-clipboard.js';
import { BROADCAST_TEXTS, isBroadcasting, toggleBroadcast } from './broadcast.js';

const MENU_WIDTH = 160;
const MENU_HEIGHT = 260;
const menuEl = () => document.getElementById('term-ctx-menu');

function hideTerminalMenu() {
  menuEl().classList.add('hidden');
}

function showTerminalMenu(x, y, term, find, moreItems) {
  // A press on the menu took the focus from the terminal; keys typed next belong to it again.
  const thenFocus = (fn) => () => {
    fn();
    term.focus();
  };
  const menu = menuEl();
  fillMenu(menu, [
    { label: '복사', run: () => copySelection(term) },
    { label: '붙여넣기', run: () => pasteClipboard(term) },
    { label: '모두 선택', run: thenFocus(() => term.selectAll()) },
    '-',
    { label: '찾기', run: find },
    { label: '지우기', run: thenFocus(() => term.clear()) },
    '-',
    { label: `${isBroadcasting() ? '✓ ' : ''}${BROADCAST_TEXTS.toggle}`, run: thenFocus(toggleBroadcast) },
    '-',
    ...moreItems(),
  ]);
  placeMenu(menu, x, y, MENU_WIDTH, MENU_HEIGHT);
}

// In place of the browser's own menu, which offers the hidden text area's cut and paste. The find
// bar's text field keeps the browser's menu.
// `moreItems` gives the entries of the terminal's own (its log), as they stand when the menu opens.
export function installTerminalMenu(view, term, { find, moreItems = () => [] }) {
  view.addEventListener('contextmenu', (e) => {
    if (e.target.closest('.term-find-bar')) return;
    e.preventDefault();
    showTerminalMenu(e.clientX, e.clientY, term, find, moreItems);
  });
}

// Page-lifetime: the menu closes on any press outside it and on Escape. The Escape that closes it
// is taken before the terminal sees it: the shell would read it as the start of a key sequence.
export function initTerminalMenu() {
  document.addEventListener(
    'mousedown',
    (e) => {
      if (!menuEl().contains(e.target)) hideTerminalMenu();
    },
    true,
  );
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' || menuEl().classList.contains('hidden')) return;
      e.preventDefault();
      e.stopPropagation();
      hideTerminalMenu();
    },
    true,
  );
}
