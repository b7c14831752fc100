// The parts of a terminal view around xterm.js: add-ons, links, keys and menu, and the custom
// scrollbar.
import { openUrl } from './bridge-client.js';
import { isApplePlatform, showToast } from './helpers.js';
import { CompositionInput } from './composition-input.js';
import { dragSession } from './gestures.js';
import { installTerminalFind } from './terminal-find.js';
import { installTerminalKeys } from './terminal-keys.js';
import { installTerminalMenu } from './terminal-menu.js';

export function applyUnicode11Addon(term) {
  if (typeof window.Unicode11Addon === 'undefined') return null;
  try {
    const addon = new window.Unicode11Addon.Unicode11Addon();
    term.loadAddon(addon);
    term.unicode.activeVersion = '11';
    return addon;
  } catch (e) {
    console.warn('Unicode11 addon activation failed:', e);
    return null;
  }
}

// Web addresses in the output open in the default browser on a click with the command key held
// (⌘ on Apple platforms, Ctrl elsewhere); a plain click stays a click of the terminal, which
// selects text or reaches a program that asked for the mouse.
function openLinkOnCommandClick(event, uri) {
  if (!(isApplePlatform() ? event.metaKey : event.ctrlKey)) return;
  let url;
  try {
    url = new URL(uri);
  } catch {
    return;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
  openUrl(uri).catch((e) => showToast(`주소를 열지 못했습니다: ${e}`));
}

// What a terminal tab's view offers around the terminal itself, once the terminal is open in it:
// address links, find in the scrollback, the copy and paste keys, and the right-click menu.
export function installTerminalHabits(view, term, moreMenuItems) {
  term.loadAddon(new window.WebLinksAddon.WebLinksAddon(openLinkOnCommandClick));
  const find = installTerminalFind(view, term);
  installTerminalKeys(term, { find });
  installTerminalMenu(view, term, { find, moreItems: moreMenuItems });
}

// Text typed through an input method: Apple web views compose in a way of their own and get the
// Korean add-on; everywhere else the text area is owned by the composition filter. `send` takes
// the text for the session.
export function installTerminalInput(term, send) {
  try {
    const addon =
      isApplePlatform() && typeof window.ImeAddon !== 'undefined'
        ? new window.ImeAddon.ImeAddon({ write: send })
        : new CompositionInput(send);
    term.loadAddon(addon);
    return addon;
  } catch (e) {
    console.warn('input method handling failed:', e);
    return null;
  }
}

// A thin overlay scrollbar in place of xterm.js's own (hidden by the style sheet). It works from
// the terminal's buffer (rows shown, lines in all, first line shown), which xterm.js keeps
// whatever element does its scrolling.
// The view is already positioned (the style sheet places it), so the track can sit in it.
export function attachCustomScrollbar(view, term) {
  const track = document.createElement('div');
  track.className = 'xterm-custom-scrollbar';
  const thumb = document.createElement('div');
  thumb.className = 'xterm-custom-scrollbar-thumb';
  track.appendChild(thumb);
  view.appendChild(track);

  let thumbHeight = 20;
  // The track spans the view, so its height changes only with the view's; measuring it on every
  // redraw would make the browser lay the page out each time. The view is measured, not the
  // track: the track is hidden (and has no height) while the buffer fits the screen.
  let trackHeight = view.clientHeight;
  new ResizeObserver(() => {
    trackHeight = view.clientHeight;
  }).observe(view);
  const geometry = () => {
    const buffer = term.buffer.active;
    return { rows: term.rows, lines: buffer.length, top: buffer.viewportY, height: trackHeight };
  };
  const update = () => {
    const g = geometry();
    const ratio = g.lines > 0 ? g.rows / g.lines : 1;
    if (ratio >= 1) {
      track.style.display = 'none';
      return;
    }
    track.style.display = '';
    thumbHeight = Math.max(20, g.height * ratio);
    const top = (g.top / (g.lines - g.rows)) * (g.height - thumbHeight);
    thumb.style.height = `${thumbHeight}px`;
    thumb.style.top = `${top}px`;
  };
  // Redraw the thumb at most once a frame. Output is followed through the write-parsed event,
  // which comes at most once a frame, not the scroll event, which comes for every line (two
  // million times for 20 MB of output). Scrolling by the user redraws rows, so the render
  // event follows it.
  let queued = false;
  const scheduleUpdate = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      update();
    });
  };
  term.onRender(scheduleUpdate);
  term.onResize(scheduleUpdate);
  term.onWriteParsed(scheduleUpdate);

  thumb.addEventListener('mousedown', (e) => {
    e.preventDefault();
    e.stopPropagation();
    const startY = e.clientY;
    const startLine = term.buffer.active.viewportY;
    dragSession(e, {
      immediate: true,
      start: () => track.classList.add('dragging'),
      move: (ev) => {
        const g = geometry();
        const lines = ((ev.clientY - startY) * (g.lines - g.rows)) / Math.max(1, g.height - thumbHeight);
        term.scrollToLine(Math.round(startLine + lines));
      },
      end: () => track.classList.remove('dragging'),
    });
  });
  update();
}
