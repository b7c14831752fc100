// The docking panes: the registry, placeholders, and fitting every shown terminal.
import { state } from './state.js';

export function initPane1() {
  state.columns.set(1, { el: document.getElementById('pane-col-1'), dividerEl: null });
  state.panes.set(1, {
    tabBarEl: document.getElementById('terminal-tabs'),
    containerEl: document.getElementById('terminal-container'),
    placeholderEl: document.getElementById('dashboard'),
    dockEl: document.getElementById('dock-pane-1'),
    rowDividerEl: null,
    colId: 1,
  });
}

// Runs when pane 1 shows its placeholder; the dashboard registers its renderer here.
let renderPane1Placeholder = () => {};
export function setPane1PlaceholderRenderer(fn) {
  renderPane1Placeholder = fn;
}

// Panels of pane 1 that the placeholder hides; the panel tabs register them.
let hidePane1Panels = () => {};
export function setPane1PanelHider(fn) {
  hidePane1Panels = fn;
}

export function showPlaceholder(paneId = 1) {
  const pane = state.panes.get(paneId);
  if (!pane) return;
  pane.containerEl.classList.add('hidden');
  pane.placeholderEl.classList.remove('hidden');
  if (paneId === 1) {
    hidePane1Panels();
    renderPane1Placeholder();
  }
}

export function hidePlaceholder(paneId = 1) {
  const pane = state.panes.get(paneId);
  if (!pane) return;
  pane.placeholderEl.classList.add('hidden');
  pane.containerEl.classList.remove('hidden');
}

// Fits every shown terminal to its view (a terminal tells its session of a changed size itself).
export function fitAllTabs() {
  for (const tab of state.tabs.values()) {
    if (!tab.containerEl.classList.contains('active') || !tab.opened) continue;
    try {
      tab.fitAddon.fit();
    } catch {
      // not laid out
    }
  }
}

// Every pane's container is watched: a pane that changes size fits its terminals.
let resizeObserver = null;
export function initResizeObserver() {
  resizeObserver = new ResizeObserver(() => fitAllTabs());
  for (const pane of state.panes.values()) resizeObserver.observe(pane.containerEl);
}
export function observePaneContainer(el) {
  resizeObserver?.observe(el);
}
export function unobservePaneContainer(el) {
  resizeObserver?.unobserve(el);
}

// The mouse wheel scrolls a tab strip sideways. Page-lifetime: one listener serves every strip.
export function initTabStripWheel() {
  document.getElementById('pane-area').addEventListener(
    'wheel',
    (e) => {
      const bar = e.target.closest('.terminal-tabs');
      if (!bar || bar.scrollWidth <= bar.clientWidth || e.deltaY === 0) return;
      e.preventDefault();
      bar.scrollLeft += e.deltaY;
    },
    { passive: false },
  );
}

// Room the strip's fixed buttons take at its ends (◀ and ⊞ on the left, a pane's ✕ on the right).
const STRIP_LEFT_BUTTONS = 56;
const STRIP_RIGHT_BUTTON = 34;

// Scrolls a tab's strip, and only the strip, so that the tab is wholly in view.
export function revealInStrip(tabEl) {
  const bar = tabEl?.parentElement;
  if (!bar?.classList.contains('terminal-tabs')) return;
  const b = bar.getBoundingClientRect();
  const r = tabEl.getBoundingClientRect();
  if (r.left < b.left + STRIP_LEFT_BUTTONS) bar.scrollLeft -= b.left + STRIP_LEFT_BUTTONS - r.left;
  else if (r.right > b.right - STRIP_RIGHT_BUTTON) bar.scrollLeft += r.right - (b.right - STRIP_RIGHT_BUTTON);
}
