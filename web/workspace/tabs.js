// The one owner of tabs: which pane holds each tab and in what order, which tab each pane shows,
// and which tab is the active one. Kinds of tab (terminal, SFTP, panel) register how they show,
// hide and close themselves; everything about "which tab next" is decided here, once.
//
// Kept free of the DOM so that the follow-up rules can be tested on their own.

// Ids are interned: one frozen object per kind and key, so that `===` compares two ids.
const interned = new Map();
export function tabId(kind, key) {
  const name = `${kind}:${key}`;
  let id = interned.get(name);
  if (!id) {
    id = Object.freeze({ kind, key });
    interned.set(name, id);
  }
  return id;
}
export const terminalTab = (sessionId) => tabId('terminal', sessionId);
export const sftpTab = (serverId) => tabId('sftp', serverId);
export const panelTab = (name) => tabId('panel', name);

// What a pane shows once `closed` leaves it: the tab after it in the strip, else the one before,
// else nothing. `strip` is the pane's order before the close.
export function successorInStrip(strip, closed) {
  const i = strip.indexOf(closed);
  if (i < 0) return null;
  return strip[i + 1] ?? strip[i - 1] ?? null;
}

export function createTabRegistry() {
  const kinds = new Map();
  // Pane id -> { strip: ids in order, shown: id or null }, in the order panes were first used.
  const panes = new Map();
  const paneOfTab = new Map();
  const listeners = new Set();
  let active = null;
  let paneEmptied = () => {};

  const paneRecord = (paneId) => {
    let pane = panes.get(paneId);
    if (!pane) {
      pane = { strip: [], shown: null };
      panes.set(paneId, pane);
    }
    return pane;
  };
  const kindOf = (id) => {
    const kind = kinds.get(id.kind);
    if (!kind) throw new Error(`unknown tab kind ${id.kind}`);
    return kind;
  };
  const changed = () => {
    for (const fn of [...listeners]) fn();
  };
  const markButton = (id, on) => kindOf(id).button?.(id.key)?.classList.toggle('active', on);

  function setActive(id) {
    if (active === id) return;
    if (active && paneOfTab.has(active)) markButton(active, false);
    active = id;
    if (id) markButton(id, true);
  }

  // Shows `id` in its pane, hiding what the pane showed; does not change the active tab.
  function show(id) {
    const paneId = paneOfTab.get(id);
    const pane = panes.get(paneId);
    if (pane.shown && pane.shown !== id) kindOf(pane.shown).deactivate(pane.shown.key);
    pane.shown = id;
    kindOf(id).activate(id.key, paneId);
  }

  function paneLeftEmpty(paneId) {
    const pane = panes.get(paneId);
    if (pane) pane.shown = null;
    paneEmptied(paneId);
  }

  const registry = {
    registerTabKind(kind, handlers) {
      kinds.set(kind, handlers);
    },
    // Called with a pane id whenever a pane is left with nothing to show.
    onPaneEmpty(fn) {
      paneEmptied = fn;
    },
    onTabsChanged(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },

    has: (id) => paneOfTab.has(id),
    buttonOf: (id) => (id && paneOfTab.has(id) ? kindOf(id).button?.(id.key) ?? null : null),
    paneOf: (id) => paneOfTab.get(id) ?? null,
    activeTab: () => active,
    shownIn: (paneId) => panes.get(paneId)?.shown ?? null,
    tabsIn: (paneId) => [...(panes.get(paneId)?.strip ?? [])],
    // Active tab's key when it is of `kind`, else null.
    activeKey: (kind) => (active?.kind === kind ? active.key : null),

    // A new tab at the end of a pane's strip, not yet shown.
    add(id, paneId) {
      paneRecord(paneId).strip.push(id);
      paneOfTab.set(id, paneId);
      changed();
    },

    activate(id) {
      if (!paneOfTab.has(id)) return;
      show(id);
      setActive(id);
      changed();
    },

    // Asks the tab's kind to close it; the kind calls `remove` once the tab is gone (it may ask
    // the user first, or refuse).
    close(id) {
      if (!paneOfTab.has(id)) return undefined;
      return kindOf(id).close(id.key);
    },

    // Forgets a closed tab and decides what follows: its pane shows its neighbour (or is left
    // empty); the active tab moves only when the closed one was active, and then to what its
    // pane shows now, else to what pane 1 or the next pane shows.
    remove(id) {
      const paneId = paneOfTab.get(id);
      if (paneId === undefined) return;
      const pane = panes.get(paneId);
      const wasShown = pane.shown === id;
      const next = wasShown ? successorInStrip(pane.strip, id) : null;
      pane.strip.splice(pane.strip.indexOf(id), 1);
      paneOfTab.delete(id);
      if (active === id) active = null;
      if (wasShown) {
        pane.shown = null;
        if (next) show(next);
        else paneLeftEmpty(paneId);
      }
      if (!active) {
        const heir = pane.shown ?? [...panes.values()].map((p) => p.shown).find(Boolean) ?? null;
        setActive(heir);
      }
      changed();
    },

    // Moves a tab to the end of another pane's strip. The pane it left shows its neighbour, or is
    // reported empty; the moved tab is hidden unless `activate`.
    move(id, paneId, activate) {
      const from = paneOfTab.get(id);
      if (from === undefined || from === paneId) return;
      const source = panes.get(from);
      const wasShown = source.shown === id;
      const next = wasShown ? successorInStrip(source.strip, id) : null;
      source.strip.splice(source.strip.indexOf(id), 1);
      if (wasShown) {
        kindOf(id).deactivate(id.key);
        source.shown = null;
      }
      paneRecord(paneId).strip.push(id);
      paneOfTab.set(id, paneId);
      if (wasShown) {
        if (next) show(next);
        else paneLeftEmpty(from);
      }
      if (activate) {
        show(id);
        setActive(id);
      } else if (active === id) {
        markButton(id, false);
        active = null;
      }
      changed();
    },

    // A pane that is gone: its record goes (its tabs must have been moved out first).
    dropPane(paneId) {
      if (panes.get(paneId)?.strip.length) throw new Error(`pane ${paneId} still holds tabs`);
      panes.delete(paneId);
    },
  };
  return registry;
}

// The page's registry.
export const tabs = createTabRegistry();
