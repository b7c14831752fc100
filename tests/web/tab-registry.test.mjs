// The tab registry's follow-up rules, without a page: what each pane shows and which tab is
// active after a close or a move, for each kind of tab and arrangement of panes; and which tab
// the tab keys pick.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createTabRegistry, panelTab, sftpTab, tabId, terminalTab } from '../../web/workspace/tabs.js';
import { tabForKey } from '../../web/workspace/tab-keys.js';

const T = terminalTab;
const S = sftpTab;
const P = panelTab;
const name = (id) => (id ? `${id.kind[0]}${id.key}` : null);

// A registry with three kinds whose views are entries of `visible`; `panes` gives each pane's
// strip in order and the tab it shows, `active` the active tab.
function arrange({ panes, active }) {
  const reg = createTabRegistry();
  const visible = new Set();
  const emptied = [];
  for (const kind of ['terminal', 'sftp', 'panel']) {
    reg.registerTabKind(kind, {
      activate: (key) => visible.add(name(tabId(kind, key))),
      deactivate: (key) => visible.delete(name(tabId(kind, key))),
      // A closed tab's view goes with it, as the page's kinds remove theirs.
      close: (key) => {
        visible.delete(name(tabId(kind, key)));
        reg.remove(tabId(kind, key));
      },
    });
  }
  reg.onPaneEmpty((paneId) => emptied.push(paneId));
  for (const [paneId, { strip }] of Object.entries(panes)) for (const id of strip) reg.add(id, Number(paneId));
  for (const { shown } of Object.values(panes)) if (shown) reg.activate(shown);
  if (active) reg.activate(active);
  emptied.length = 0;
  const outcome = () => ({
    shown: Object.fromEntries(Object.keys(panes).map((p) => [p, name(reg.shownIn(Number(p)))])),
    active: name(reg.activeTab()),
    visible: [...visible].sort(),
    emptied: [...emptied],
  });
  return { reg, outcome };
}

describe('closing a tab', () => {
  const cases = [
    {
      what: 'the active terminal shows its right-hand neighbour, which becomes active',
      panes: { 1: { strip: [T(1), T(2), T(3)], shown: T(2) } },
      active: T(2),
      close: T(2),
      expect: { shown: { 1: 't3' }, active: 't3', visible: ['t3'], emptied: [] },
    },
    {
      what: 'the last tab of a strip is followed by the one before it',
      panes: { 1: { strip: [T(1), S(7)], shown: S(7) } },
      active: S(7),
      close: S(7),
      expect: { shown: { 1: 't1' }, active: 't1', visible: ['t1'], emptied: [] },
    },
    {
      what: 'a background tab changes nothing that is shown',
      panes: { 1: { strip: [T(1), T(2)], shown: T(1) } },
      active: T(1),
      close: T(2),
      expect: { shown: { 1: 't1' }, active: 't1', visible: ['t1'], emptied: [] },
    },
    {
      what: 'a background panel tab leaves the user on the terminal of another pane',
      panes: { 1: { strip: [P('servers'), P('services')], shown: P('services') }, 2: { strip: [T(1), T(2)], shown: T(2) } },
      active: T(2),
      close: P('servers'),
      expect: { shown: { 1: 'pservices', 2: 't2' }, active: 't2', visible: ['pservices', 't2'], emptied: [] },
    },
    {
      what: 'the active panel tab, the first terminal in pane 2: pane 1 shows its other panel',
      panes: { 1: { strip: [P('servers'), P('services')], shown: P('services') }, 2: { strip: [T(1)], shown: T(1) } },
      active: P('services'),
      close: P('services'),
      expect: { shown: { 1: 'pservers', 2: 't1' }, active: 'pservers', visible: ['pservers', 't1'], emptied: [] },
    },
    {
      what: 'the only tab of pane 1, a terminal shown in pane 2: pane 1 shows its dashboard, pane 2 takes over',
      panes: { 1: { strip: [P('network')], shown: P('network') }, 2: { strip: [T(1)], shown: T(1) } },
      active: P('network'),
      close: P('network'),
      expect: { shown: { 1: null, 2: 't1' }, active: 't1', visible: ['t1'], emptied: [1] },
    },
    {
      what: 'the tab a pane shows while the active tab is elsewhere: that pane shows its neighbour',
      panes: { 1: { strip: [T(1)], shown: T(1) }, 2: { strip: [T(2), S(4)], shown: T(2) } },
      active: T(1),
      close: T(2),
      expect: { shown: { 1: 't1', 2: 's4' }, active: 't1', visible: ['s4', 't1'], emptied: [] },
    },
    {
      what: 'the last tab of pane 2, active: pane 2 is left empty, pane 1 takes over',
      panes: { 1: { strip: [S(3), T(1)], shown: S(3) }, 2: { strip: [T(2)], shown: T(2) } },
      active: T(2),
      close: T(2),
      expect: { shown: { 1: 's3', 2: null }, active: 's3', visible: ['s3'], emptied: [2] },
    },
    {
      what: 'the last tab anywhere leaves nothing active',
      panes: { 1: { strip: [T(1)], shown: T(1) } },
      active: T(1),
      close: T(1),
      expect: { shown: { 1: null }, active: null, visible: [], emptied: [1] },
    },
  ];
  for (const c of cases) {
    test(c.what, () => {
      const { reg, outcome } = arrange(c);
      reg.close(c.close);
      assert.deepEqual(outcome(), c.expect);
      assert.equal(reg.has(c.close), false);
    });
  }

  test('a kind that keeps its tab (the user said no) changes nothing', () => {
    const { reg, outcome } = arrange({ panes: { 1: { strip: [T(1), S(2)], shown: S(2) } }, active: S(2) });
    reg.registerTabKind('sftp', { activate: () => {}, deactivate: () => {}, close: () => Promise.resolve(false) });
    reg.close(S(2));
    assert.deepEqual(outcome(), { shown: { 1: 's2' }, active: 's2', visible: ['s2'], emptied: [] });
  });
});

describe('moving a tab', () => {
  test('the pane it left shows its neighbour; the moved tab is shown and active in its new pane', () => {
    const { reg, outcome } = arrange({ panes: { 1: { strip: [T(1), T(2), T(3)], shown: T(2) }, 2: { strip: [] } }, active: T(2) });
    reg.move(T(2), 2, true);
    assert.deepEqual(outcome(), { shown: { 1: 't3', 2: 't2' }, active: 't2', visible: ['t2', 't3'], emptied: [] });
    assert.deepEqual(reg.tabsIn(1), [T(1), T(3)]);
    assert.deepEqual(reg.tabsIn(2), [T(2)]);
  });

  test('without activating, the moved tab is hidden and what the target pane shows stays', () => {
    const { reg, outcome } = arrange({ panes: { 1: { strip: [T(1)], shown: T(1) }, 2: { strip: [S(5)], shown: S(5) } }, active: T(1) });
    reg.move(S(5), 1, false);
    assert.deepEqual(outcome(), { shown: { 1: 't1', 2: null }, active: 't1', visible: ['t1'], emptied: [2] });
    assert.deepEqual(reg.tabsIn(1), [T(1), S(5)]);
  });
});

test('ids are one object per kind and key', () => {
  assert.equal(terminalTab(3), terminalTab(3));
  assert.notEqual(terminalTab(3), sftpTab(3));
  assert.equal(Object.isFrozen(panelTab('servers')), true);
});

describe('tab keys', () => {
  const strip = [T(1), S(2), T(3)];
  const cases = [
    ['Ctrl+Tab goes to the next', { key: 'Tab', ctrlKey: true }, T(1), S(2)],
    ['Ctrl+Tab from the last goes round to the first', { key: 'Tab', ctrlKey: true }, T(3), T(1)],
    ['Ctrl+Shift+Tab from the first goes round to the last', { key: 'Tab', ctrlKey: true, shiftKey: true }, T(1), T(3)],
    ['Ctrl+Tab with the active tab in another pane starts at the first', { key: 'Tab', ctrlKey: true }, P('servers'), S(2)],
    ['Ctrl+2 picks the second', { key: '2', code: 'Digit2', ctrlKey: true }, T(1), S(2)],
    ["Ctrl+digit on another layout goes by the key's place", { key: '"', code: 'Digit2', ctrlKey: true }, T(1), S(2)],
    ['Ctrl+9 past the end picks nothing', { key: '9', code: 'Digit9', ctrlKey: true }, T(1), null],
    ["Tab alone is the page's", { key: 'Tab' }, T(1), null],
    ['Ctrl+Alt+Tab is not ours', { key: 'Tab', ctrlKey: true, altKey: true }, T(1), null],
  ];
  for (const [what, e, current, expected] of cases) {
    test(what, () => assert.equal(tabForKey(strip, current, e), expected));
  }
  test('an empty strip gives nothing', () => assert.equal(tabForKey([], null, { key: 'Tab', ctrlKey: true }), null));
});
