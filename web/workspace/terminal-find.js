// Finding text in a terminal's scrollback: a bar over the view with the words, the place of
// the shown match among all ("3/17"), the previous and next match, and close.

// Beyond this many matches the add-on stops marking them and the count shows "1000+".
const HIGHLIGHT_LIMIT = 1000;
// The add-on counts matches only while it marks them; colours must be #RRGGBB.
const SEARCH_OPTIONS = {
  decorations: {
    matchBackground: '#5c4a1e',
    matchOverviewRuler: '#d4a84b',
    activeMatchBackground: '#d4a84b',
    activeMatchColorOverviewRuler: '#f0d080',
  },
};

function matchCountText({ resultIndex, resultCount }) {
  const count = resultCount >= HIGHLIGHT_LIMIT ? `${HIGHLIGHT_LIMIT}+` : String(resultCount);
  return `${resultIndex >= 0 ? resultIndex + 1 : 0}/${count}`;
}

// Loads the search add-on into `term` and builds its bar in `view` (hidden until opened).
// Returns `open()`, which shows the bar with the terminal's selection as the words.
export function installTerminalFind(view, term) {
  const addon = new window.SearchAddon.SearchAddon({ highlightLimit: HIGHLIGHT_LIMIT });
  term.loadAddon(addon);

  const bar = document.createElement('div');
  bar.className = 'term-find-bar hidden';
  bar.innerHTML =
    '<input class="term-find-input" type="text" placeholder="찾기" spellcheck="false">' +
    '<span class="term-find-count"></span>' +
    '<button class="term-find-prev" data-tip="이전 (Shift+Enter)">↑</button>' +
    '<button class="term-find-next" data-tip="다음 (Enter)">↓</button>' +
    '<button class="term-find-close" data-tip="닫기 (Esc)">✕</button>';
  view.appendChild(bar);
  const input = bar.querySelector('.term-find-input');
  const count = bar.querySelector('.term-find-count');

  addon.onDidChangeResults((results) => {
    count.textContent = input.value ? matchCountText(results) : '';
  });

  const find = (backwards, incremental = false) => {
    if (!input.value) {
      addon.clearDecorations();
      count.textContent = '';
      return;
    }
    if (backwards) addon.findPrevious(input.value, SEARCH_OPTIONS);
    else addon.findNext(input.value, { ...SEARCH_OPTIONS, incremental });
  };
  const close = () => {
    bar.classList.add('hidden');
    addon.clearDecorations();
    term.focus();
  };

  input.addEventListener('input', () => find(false, true));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      find(e.shiftKey);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      close();
    }
  });
  bar.querySelector('.term-find-prev').addEventListener('click', () => find(true));
  bar.querySelector('.term-find-next').addEventListener('click', () => find(false));
  bar.querySelector('.term-find-close').addEventListener('click', close);
  // The view's own press handler gives the focus to the terminal, and a pressed button would take
  // it: the words keep it, so that Enter goes on searching.
  bar.addEventListener('mousedown', (e) => {
    e.stopPropagation();
    if (e.target.closest('button')) e.preventDefault();
  });

  return () => {
    const selected = term.getSelection();
    if (selected && !selected.includes('\n')) input.value = selected;
    bar.classList.remove('hidden');
    input.focus();
    input.select();
    if (input.value) find(false, true);
  };
}
