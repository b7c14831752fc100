// Drags on the page, one way for all of them: from a press, the pointer's moves once it has
// travelled past the threshold, its release, and the click that release would send, which is the
// end of the drag and not a click on whatever lies under it.
import { dragStarted } from './drop-zones.js';

// The click a drag's release sends arrives before a timer set at the release; one set later
// would swallow the next real click.
function swallowNextClick() {
  const swallow = (e) => {
    e.stopPropagation();
    e.preventDefault();
  };
  window.addEventListener('click', swallow, { capture: true, once: true });
  setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
}

// A drag session from the press `e`; `immediate` (handles, dividers) starts it at the press
// itself, else it starts once the pointer has gone past the threshold.
//   start(ev)  the drag has begun
//   move(ev)   each move once begun
//   end(ev)    the release of a drag that began; the click it sends is swallowed once the
//              pointer has moved
//   click(ev)  the release of a press that never became a drag
// `pointer` follows pointer events (and their cancellation) instead of mouse events.
export function dragSession(e, { immediate = false, start, move, end, click, pointer = false }) {
  const origin = { x: e.clientX, y: e.clientY };
  const names = pointer ? ['pointermove', 'pointerup', 'pointercancel'] : ['mousemove', 'mouseup'];
  const stop = new AbortController();
  let begun = immediate;
  let moved = false;
  if (begun) start?.(e);
  document.addEventListener(
    names[0],
    (ev) => {
      if (!begun) {
        if (!dragStarted(ev.clientX - origin.x, ev.clientY - origin.y)) return;
        begun = true;
        start?.(ev);
      }
      moved = true;
      move?.(ev);
    },
    { signal: stop.signal },
  );
  const release = (ev) => {
    stop.abort();
    if (!begun) {
      click?.(ev);
      return;
    }
    if (moved) swallowNextClick();
    end?.(ev);
  };
  for (const name of names.slice(1)) document.addEventListener(name, release, { signal: stop.signal });
}
