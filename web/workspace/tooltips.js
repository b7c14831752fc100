// Tooltips drawn by the page: an element's tip is its data-tip. The desktop window's web view
// shows a title attribute in a tooltip window of the desktop's own, which only the pointer's
// next motion updates, so a dialog that opened under a resting pointer (a password prompt, a
// transfer's question) kept the tooltip of what lay under it. Drawn here, a tip goes as soon as
// anything else takes the place under the pointer (a dialog, a menu, a redrawn row), on a key or
// a press, and it looks the same in both windows and in both looks.
const SHOW_AFTER_MS = 500;
const GAP = 6;
const MARGIN = 4;

let tip = null;
let anchor = null;
let timer = 0;
let watching = 0;
const pointer = { x: -1, y: -1, known: false };

const tipOf = (target) => (target instanceof Element ? target.closest('[data-tip]') : null);

export function hideTooltip() {
  clearTimeout(timer);
  timer = 0;
  cancelAnimationFrame(watching);
  watching = 0;
  anchor = null;
  tip?.classList.add('hidden');
}

// Whether the anchor is still what the user points at (or, for a tip shown on keyboard focus,
// still focused): a dialog or menu opened over it, or a redraw that replaced it, ends the tip.
function stillMeant(el) {
  if (!el.isConnected || !el.dataset.tip) return false;
  if (!pointer.known) return document.activeElement === el;
  const under = document.elementFromPoint(pointer.x, pointer.y);
  return Boolean(under && el.contains(under));
}

function watch() {
  watching = requestAnimationFrame(() => {
    if (anchor && stillMeant(anchor)) watch();
    else hideTooltip();
  });
}

function place(el) {
  const box = el.getBoundingClientRect();
  const own = tip.getBoundingClientRect();
  let top = box.bottom + GAP;
  if (top + own.height > window.innerHeight - MARGIN) top = box.top - GAP - own.height;
  const left = box.left + box.width / 2 - own.width / 2;
  tip.style.left = `${Math.round(Math.max(MARGIN, Math.min(left, window.innerWidth - own.width - MARGIN)))}px`;
  tip.style.top = `${Math.round(Math.max(MARGIN, top))}px`;
}

function show(el) {
  timer = 0;
  if (!stillMeant(el)) return;
  tip.textContent = el.dataset.tip;
  tip.classList.remove('hidden');
  place(el);
  watch();
}

function arm(el) {
  if (el === anchor) return;
  hideTooltip();
  if (!el?.dataset.tip) return;
  anchor = el;
  timer = setTimeout(() => show(el), SHOW_AFTER_MS);
}

export function initTooltips() {
  tip = document.createElement('div');
  tip.className = 'page-tip hidden';
  tip.setAttribute('role', 'tooltip');
  document.body.appendChild(tip);

  document.addEventListener('pointermove', (e) => {
    Object.assign(pointer, { x: e.clientX, y: e.clientY, known: true });
    arm(tipOf(e.target));
  }, true);
  document.addEventListener('pointerleave', hideTooltip);
  document.addEventListener('pointerdown', hideTooltip, true);
  document.addEventListener('keydown', hideTooltip, true);
  document.addEventListener('wheel', hideTooltip, { capture: true, passive: true });
  window.addEventListener('blur', hideTooltip);
  // A tip for the keyboard too: Tab onto a button that has one.
  document.addEventListener('focusin', (e) => {
    const el = tipOf(e.target);
    if (el !== e.target || !el.matches(':focus-visible')) return;
    pointer.known = false;
    arm(el);
  });
  document.addEventListener('focusout', (e) => {
    if (!pointer.known && e.target === anchor) hideTooltip();
  });
}
