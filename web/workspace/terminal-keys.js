// The terminal's copy, paste and find keys: Ctrl+Shift+C, Ctrl+Shift+V and Shift+Insert,
// Ctrl+Shift+F. Apple platforms keep ⌘C and ⌘V, which reach xterm.js as the browser's own copy
// and paste, and find with ⌘F.
import { isApplePlatform } from './helpers.js';
import { copySelection, pasteClipboard } from './terminal-clipboard.js';

// Keys are told apart by their place on the keyboard (`code`), not by their character: with
// Caps Lock or a Korean layout active, Ctrl+Shift+C carries "c" or "ㅊ" as its key.
export function terminalKeyAction(e, apple) {
  if (e.altKey) return null;
  if (apple) return e.metaKey && !e.ctrlKey && !e.shiftKey && e.code === 'KeyF' ? 'find' : null;
  if (e.metaKey) return null;
  if (e.shiftKey && !e.ctrlKey && e.code === 'Insert') return 'paste';
  if (!(e.ctrlKey && e.shiftKey)) return null;
  return { KeyC: 'copy', KeyV: 'paste', KeyF: 'find' }[e.code] ?? null;
}

// Listens on the terminal's element in the capture phase, ahead of xterm.js's own listener on
// its text area: a key taken here never becomes a control character for the shell, and the
// browser's own action for it (its paste, its developer tools) is cancelled.
export function installTerminalKeys(term, { find }) {
  const apple = isApplePlatform();
  const run = { copy: () => copySelection(term), paste: () => pasteClipboard(term), find };
  term.element.addEventListener(
    'keydown',
    (e) => {
      const action = terminalKeyAction(e, apple);
      if (!action) return;
      e.preventDefault();
      e.stopPropagation();
      run[action]();
    },
    true,
  );
}
