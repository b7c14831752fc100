// Docked panes in Chromium against the real program: splitting, dragging tabs between panes and
// to the edges, the tab context menu, closing panes, and the dividers with their limits.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, beforeEach, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, terminalText } from './support/page.mjs';

describe('docked panes', () => {
  let app;
  let browser;
  let page;

  const layout = () =>
    page.evaluate(() => ({
      columns: [...document.querySelectorAll('#pane-area > .pane-column')].map((c) => c.id),
      panes: Object.fromEntries(
        [...document.querySelectorAll('.dock-pane')].map((p) => [
          p.id,
          [...p.querySelectorAll('.tab')].map((t) => `${t.dataset.sessionId}${t.classList.contains('active') ? '*' : ''}`),
        ]),
      ),
      dashboard: !document.getElementById('dashboard').classList.contains('hidden'),
    }));

  const openLocalTab = async () => {
    const n = await page.locator('.tab[data-session-id]').count();
    await page.click('.tree-item:has-text("localhost")');
    await page.click('#conn-btn-terminal');
    await waitFor(async () => (await page.locator('.tab[data-session-id]').count()) === n + 1, 'a new tab');
    return page.evaluate(() => Number([...document.querySelectorAll('.tab[data-session-id]')].at(-1).dataset.sessionId));
  };

  const center = async (selector) => {
    const b = await page.locator(selector).boundingBox();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  };

  // A press on `selector`, a movement in steps to (x, y), and a release there.
  const drag = async (selector, x, y) => {
    const from = await center(selector);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(x, y, { steps: 8 });
    await page.mouse.up();
  };

  const tabMenu = async (id) => {
    await page.click(`.tab[data-session-id="${id}"]`, { button: 'right' });
    return page.$$eval('#tab-ctx-menu:not(.hidden) .context-item', (rows) => rows.map((r) => r.textContent));
  };

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  beforeEach(async () => {
    await page.goto(app.url);
    await page.evaluate(() => {
      window.__terms = new Map();
      const Base = window.Terminal;
      window.Terminal = class extends Base {
        constructor(options) {
          super(options);
          window.__terms.set(window.__terms.size + 1, this);
        }
      };
    });
    await page.waitForSelector('.tree-group-header[data-group-id="1"]');
    await expandGroup(page, 1);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    // The local shells may still be writing their history into the home as they end.
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('"⊞" makes column 2 with an empty pane showing its hint', async () => {
    await page.click('#btn-split-pane');
    const l = await layout();
    assert.deepEqual(l.columns, ['pane-col-1', 'pane-col-2']);
    assert.deepEqual(l.panes, { 'dock-pane-1': [], 'dock-pane-2': [] });
    assert.equal(await page.isVisible('#dock-pane-2 .pane-empty'), true);
    assert.equal(await page.textContent('#dock-pane-2 .pane-empty'), '탭을 우클릭 → 이 패널로 이동');
  });

  test('"⊞" adds no column that would be narrower than 200 px', async () => {
    for (let i = 0; i < 8; i++) await page.click('#btn-split-pane');
    const widths = await page.$$eval('#pane-area > .pane-column', (cols) => cols.map((c) => c.getBoundingClientRect().width));
    const area = await page.locator('#pane-area').evaluate((el) => el.getBoundingClientRect().width);
    assert.ok(widths.every((w) => w >= 200), `columns ${widths}`);
    // One more would have been narrower.
    assert.ok((area - 4 * widths.length) / (widths.length + 1) < 200, `${widths.length} columns in ${area} px`);
  });

  test('the only tab dropped on the right edge makes a new column; pane 1 shows the dashboard', async () => {
    const id = await openLocalTab();
    const area = await page.locator('#pane-area').boundingBox();
    await drag(`.tab[data-session-id="${id}"]`, area.x + area.width - 20, area.y + area.height / 2);
    await waitFor(async () => (await layout()).columns.length === 2, 'column 2');
    assert.deepEqual(await layout(), {
      columns: ['pane-col-1', 'pane-col-2'],
      panes: { 'dock-pane-1': [], 'dock-pane-2': [`${id}*`] },
      dashboard: true,
    });
    await waitFor(async () => !(await page.$('.tab-drag-ghost, .edge-drop-overlay, .drop-zone, .drop-over')), 'the drag marks to go');
    // A new tab opens beside the active one; the release did not leave the next click on a tab
    // swallowed.
    const second = await openLocalTab();
    assert.deepEqual((await layout()).panes['dock-pane-2'], [`${id}`, `${second}*`]);
    await page.click(`.tab[data-session-id="${id}"]`);
    assert.deepEqual((await layout()).panes['dock-pane-2'], [`${id}*`, `${second}`]);
  });

  test('a press and release moving 5 px activates the tab instead of dragging it', async () => {
    const a = await openLocalTab();
    const b = await openLocalTab();
    const from = await center(`.tab[data-session-id="${a}"]`);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 5, from.y + 5, { steps: 3 });
    await page.mouse.up();
    assert.deepEqual((await layout()).panes, { 'dock-pane-1': [`${a}*`, `${b}`] });
    assert.equal(await page.$('.tab-drag-ghost'), null);
  });

  test('context menu, drags between panes, and closing a pane', async () => {
    const [t1, t2, t3] = [await openLocalTab(), await openLocalTab(), await openLocalTab()];
    let menu = await tabMenu(t2);
    assert.deepEqual(menu, ['+ 오른쪽 새 패널로 이동', '+ 아래 새 패널로 이동', '입력 동시 전송']);
    await page.click('#tab-ctx-menu .context-item:has-text("오른쪽")');
    await tabMenu(t3);
    await page.click('#tab-ctx-menu .context-item:has-text("아래")');
    assert.deepEqual((await layout()).panes, { 'dock-pane-1': [`${t1}`], 'dock-pane-2': [`${t2}`], 'dock-pane-3': [`${t3}*`] });

    // With three panes: the two others by number, then the two items that make a new pane.
    menu = await tabMenu(t1);
    assert.deepEqual(menu, ['↔ 패널 2로 이동', '↔ 패널 3로 이동', '+ 오른쪽 새 패널로 이동', '+ 아래 새 패널로 이동', '입력 동시 전송']);
    await page.click('.statusbar');
    assert.equal(await page.isVisible('#tab-ctx-menu'), false, 'a click outside closes the menu');

    // The last tab of pane 3 dragged into pane 2's bar: pane 3 closes, its column stays.
    const bar2 = await page.locator('#dock-pane-2 .terminal-tabs').boundingBox();
    await drag(`.tab[data-session-id="${t3}"]`, bar2.x + bar2.width / 3, bar2.y + bar2.height / 2);
    await waitFor(async () => !(await page.$('#dock-pane-3')), 'pane 3 to close');
    let l = await layout();
    assert.deepEqual(l.panes, { 'dock-pane-1': [`${t1}`], 'dock-pane-2': [`${t2}`, `${t3}*`] });
    assert.deepEqual(l.columns, ['pane-col-1', 'pane-col-2']);
    assert.equal(await page.$('#pane-col-1 .pane-row-divider'), null);

    // Closing pane 2: its tabs join pane 1 inactive, and the active one stays active.
    await page.click('#dock-pane-2 .tab-btn-split');
    l = await layout();
    assert.deepEqual(l.columns, ['pane-col-1']);
    assert.deepEqual(l.panes, { 'dock-pane-1': [`${t1}`, `${t2}`, `${t3}*`] });
    const shown = await page.$$eval('#terminal-container > .xterm-instance.active', (v) => v.length);
    assert.equal(shown, 1);
  });

  test('panel tabs: one button each in pane 1, other panes keep their tabs, closing follows up in pane 1', async () => {
    const menuItem = async (label) => {
      await page.click('#btn-sidebar-menu');
      await page.click(`#sidebar-menu .context-item:has-text("${label}")`);
    };
    const id = await openLocalTab();
    await tabMenu(id);
    await page.click('#tab-ctx-menu .context-item:has-text("오른쪽")');
    await menuItem('서버 전체 목록');
    await menuItem('서버 전체 목록');
    const marks = () =>
      page.evaluate(() => ({
        buttons: [...document.querySelectorAll('#terminal-tabs .tab')].map((t) => `${t.textContent}${t.classList.contains('active') ? '*' : ''}`),
        panels: [...document.querySelectorAll('.list-panel.active, #network-panel.active')].map((p) => p.id),
        activeViews: document.querySelectorAll('.xterm-instance.active').length,
        dashboard: !document.getElementById('dashboard').classList.contains('hidden'),
      }));
    assert.deepEqual(await marks(), { buttons: ['☰list서버 목록✕*'], panels: ['server-list-panel'], activeViews: 1, dashboard: false });
    assert.equal(await page.locator('.tab-servers-tab').count(), 1);

    await menuItem('서비스 전체 목록');
    assert.deepEqual((await marks()).buttons, ['☰list서버 목록✕', '▦list서비스 목록✕*']);
    // Closing the shown panel tab: pane 1 shows its neighbour, pane 2 goes on showing its terminal.
    await page.click('.tab-services-tab .tab-close');
    assert.deepEqual(await marks(), { buttons: ['☰list서버 목록✕*'], panels: ['server-list-panel'], activeViews: 1, dashboard: false });
    assert.deepEqual((await layout()).panes['dock-pane-2'], [`${id}`]);

    // Pane 1's last tab closing, the first terminal in pane 2: pane 1 shows the dashboard, not a
    // blank body, and the terminal is the active tab.
    await page.click('.tab-servers-tab .tab-close');
    assert.deepEqual(await marks(), { buttons: [], panels: [], activeViews: 1, dashboard: true });
    assert.deepEqual((await layout()).panes['dock-pane-2'], [`${id}*`]);
  });

  test('closing the tab a pane shows while the active tab is elsewhere leaves no blank pane', async () => {
    const [a, b, c] = [await openLocalTab(), await openLocalTab(), await openLocalTab()];
    await tabMenu(a);
    await page.click('#tab-ctx-menu .context-item:has-text("오른쪽")');
    await tabMenu(b);
    await page.click('#tab-ctx-menu .context-item:has-text("패널 2")');
    await page.click(`.tab[data-session-id="${c}"]`);
    const shownIn = (pane) => page.$$eval(`#${pane} .xterm-instance.active`, (v) => v.length);
    assert.deepEqual((await layout()).panes, { 'dock-pane-1': [`${c}*`], 'dock-pane-2': [`${a}`, `${b}`] });

    // A background panel tab closing leaves the user where they are.
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("서버 전체 목록")');
    await page.click(`.tab[data-session-id="${c}"]`);
    await page.click('.tab-servers-tab .tab-close', { force: true });
    assert.deepEqual((await layout()).panes['dock-pane-1'], [`${c}*`]);
    assert.equal(await shownIn('dock-pane-1'), 1);

    await page.click(`.tab[data-session-id="${b}"] .tab-close`, { force: true });
    assert.deepEqual((await layout()).panes, { 'dock-pane-1': [`${c}*`], 'dock-pane-2': [`${a}`] });
    assert.equal(await shownIn('dock-pane-2'), 1, 'pane 2 shows its other terminal');
    await page.click(`.tab[data-session-id="${a}"]`);
    await page.click(`.tab[data-session-id="${c}"]`);
    await page.click(`.tab[data-session-id="${a}"] .tab-close`, { force: true });
    assert.equal(await page.isVisible('#dock-pane-2 .pane-empty'), true, 'the emptied pane shows its hint');
    assert.deepEqual((await layout()).panes, { 'dock-pane-1': [`${c}*`], 'dock-pane-2': [] });
    assert.equal(await shownIn('dock-pane-1'), 1);
  });

  test('the row divider keeps both panes at least 100 px high', async () => {
    const id = await openLocalTab();
    await tabMenu(id);
    await page.click('#tab-ctx-menu .context-item:has-text("아래")');
    const divider = await page.locator('#pane-col-1 > .pane-row-divider').boundingBox();
    const height = (sel) => page.locator(sel).evaluate((el) => el.getBoundingClientRect().height);
    await drag('#pane-col-1 > .pane-row-divider', divider.x + 50, 2);
    assert.equal(await height('#dock-pane-1'), 100);
    await drag('#pane-col-1 > .pane-row-divider', divider.x + 50, 798);
    assert.equal(await height('#dock-pane-2'), 100);
    // The pane below closing gives its band back to the pane above.
    await page.click('#dock-pane-2 .tab-btn-split');
    assert.equal(await height('#dock-pane-1'), await height('#pane-col-1'));
  });

  test('the column divider stops at 200 px and the session follows its size', async () => {
    const id = await openLocalTab();
    await waitFor(async () => /[#$]\s*$/m.test(await terminalText(page)), 'the shell prompt');
    await page.click('#btn-split-pane');
    const divider = await page.locator('.pane-divider').boundingBox();
    await drag('.pane-divider', divider.x - 2000, divider.y + 100);
    const width = (sel) => page.locator(sel).evaluate((el) => el.getBoundingClientRect().width);
    assert.equal(await width('#pane-col-1'), 200);
    await drag('.pane-divider', divider.x + 2000, divider.y + 100);
    assert.equal(await width('#pane-col-2'), 200);

    await drag('.pane-divider', divider.x - 150, divider.y + 100);
    const cols = await waitFor(async () => {
      const c = await page.evaluate((n) => window.__terms.get(n).cols, id);
      return c > 10 && c;
    }, 'a fitted terminal');
    await page.click(`.tab[data-session-id="${id}"]`);
    await page.keyboard.type('clear; stty size\n');
    await waitFor(async () => new RegExp(`^\\d+ ${cols}$`, 'm').test(await terminalText(page)), `stty to report ${cols} columns`);
  });
});
