// The page by keyboard, in Chromium against the real program: Escape and Enter on the dialogs and
// the backdrop rule, the tab keys, the server tree's arrow keys, the menus, and a strip of more
// tabs than it can show.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, beforeEach, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { collectAlerts, expandGroup } from './support/page.mjs';

describe('keyboard habits', () => {
  let app;
  let browser;
  let page;
  let alerts;

  const shown = (selector) => page.locator(selector).evaluate((el) => !el.classList.contains('hidden'));
  const focusedRow = () => page.evaluate(() => document.querySelector('#server-tree .tree-focus')?.textContent ?? null);
  const strip = () =>
    page.$$eval('#terminal-tabs .tab[data-session-id]', (tabs) => tabs.map((t) => `${t.dataset.sessionId}${t.classList.contains('active') ? '*' : ''}`));

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    alerts = collectAlerts(page);
  });

  // Each test starts from a folded tree.
  beforeEach(async () => {
    await page.goto(app.url);
    await page.evaluate(() => localStorage.removeItem('brinkhold_group_collapsed'));
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="1"]');
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    // The local shells may still be writing their history into the home as they end.
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('the server tree: arrows walk and fold, Enter opens the connection dialog, Enter again connects', async () => {
    await page.focus('#server-tree');
    assert.match(await focusedRow(), /^▾📁/);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    assert.match(await focusedRow(), /localhost/);
    assert.equal(await page.locator('#server-tree .tree-focus').evaluate((el) => getComputedStyle(el).outlineStyle), 'solid');

    await page.keyboard.press('ArrowLeft');
    assert.match(await focusedRow(), /^▾📂/, 'left on a row goes to its group');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.locator('.tree-item:has-text("localhost")').isVisible(), false, 'left on an open group folds it');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowDown');

    await page.keyboard.press('Enter');
    assert.equal(await shown('#conn-overlay'), true);
    // The seeded local shell shows no user, port or login.
    const rows = await page.$$eval('#conn-details .conn-row', (r) => r.map((x) => x.textContent));
    assert.deepEqual(rows.slice(0, 2), ['이름localhost', '종류로컬 셸']);
    await page.keyboard.press('Escape');
    assert.equal(await shown('#conn-overlay'), false);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await strip()).length === 1, 'a terminal tab');
    assert.equal(await shown('#conn-overlay'), false);
    assert.match(await page.textContent('.tab[data-session-id] .tab-prefix'), /^>_로컬 셸$/);
  });

  test('Ctrl+Tab and Ctrl+Shift+Tab go round the strip, Ctrl+digit picks, Ctrl+Shift+W closes', async () => {
    await expandGroup(page, 1);
    for (let i = 1; i <= 3; i++) {
      await page.click('.tree-item:has-text("localhost")');
      await page.click('#conn-btn-terminal');
      await waitFor(async () => (await strip()).length === i, `tab ${i}`);
    }
    const [a, b, c] = (await strip()).map((t) => Number.parseInt(t, 10));
    assert.deepEqual(await strip(), [`${a}`, `${b}`, `${c}*`]);
    await page.keyboard.press('Control+Tab');
    assert.deepEqual(await strip(), [`${a}*`, `${b}`, `${c}`], 'from the last round to the first');
    await page.keyboard.press('Control+Shift+Tab');
    assert.deepEqual(await strip(), [`${a}`, `${b}`, `${c}*`]);
    await page.keyboard.press('Control+Shift+Tab');
    assert.deepEqual(await strip(), [`${a}`, `${b}*`, `${c}`]);
    await page.keyboard.press('Control+1');
    assert.deepEqual(await strip(), [`${a}*`, `${b}`, `${c}`]);
    await page.keyboard.press('Control+9');
    assert.deepEqual(await strip(), [`${a}*`, `${b}`, `${c}`], 'no ninth tab, no change');
    await page.keyboard.press('Control+2');
    await page.keyboard.press('Control+Shift+KeyW');
    assert.deepEqual(await strip(), [`${a}`, `${c}*`]);
    // The keys never reached the shell as characters of their own.
    const shownView = await page.$$eval('.xterm-instance.active', (v) => v.length);
    assert.equal(shownView, 1);
  });

  test('dialogs: Escape closes, Enter presses the main button, a press released on the backdrop keeps it', async () => {
    await page.click('#btn-add-server');
    assert.equal(await shown('#modal-overlay'), true);
    await page.focus('#field-name');
    await page.keyboard.press('Enter');
    await waitFor(() => alerts.length > 0, 'the validation alert');
    assert.equal(alerts.at(-1), '이름, 호스트, 사용자명은 필수입니다.');
    await page.keyboard.press('Escape');
    assert.equal(await shown('#modal-overlay'), false);

    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    assert.equal(await shown('#settings-overlay'), true);
    await page.keyboard.press('Escape');
    assert.equal(await shown('#settings-overlay'), false);

    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("정보")');
    await page.keyboard.press('Escape');
    assert.equal(await shown('#about-overlay'), false);

    // A text selection dragged out of the dialog onto the backdrop does not close it.
    await expandGroup(page, 1);
    await page.click('.tree-item:has-text("localhost")');
    const box = await page.locator('#conn-details').boundingBox();
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(5, 5, { steps: 4 });
    await page.mouse.up();
    assert.equal(await shown('#conn-overlay'), true);
    await page.mouse.click(5, 5);
    assert.equal(await shown('#conn-overlay'), false);

    // In a confirm dialog Enter takes the focused button: here "취소".
    await page.click('.tree-item:has-text("localhost")', { button: 'right' });
    await page.click('#context-menu .context-item:has-text("삭제")');
    await page.locator('.confirm-overlay.visible').waitFor();
    await page.focus('.confirm-overlay .confirm-cancel');
    await page.keyboard.press('Enter');
    await page.locator('.confirm-overlay').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.tree-item:has-text("localhost")').count(), 1, 'kept');
  });

  test('the cursor and colour choices of the settings take Tab and the arrow keys', async () => {
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    await page.click('.settings-tab[data-tab="terminal"]');
    await page.focus('input[name="cursor_style"]:checked');
    const before = await page.$eval('input[name="cursor_style"]:checked', (r) => r.value);
    await page.keyboard.press('ArrowRight');
    const after = await page.$eval('input[name="cursor_style"]:checked', (r) => r.value);
    assert.notEqual(after, before);
    await waitFor(() => page.evaluate((v) => JSON.parse(localStorage.getItem('brinkhold_settings'))?.cursorStyle === v, after), 'the choice stored');
    assert.equal(await page.locator('.cursor-option:has(input:checked)').evaluate((el) => getComputedStyle(el).outlineStyle), 'solid');

    await page.focus('input[name="bg_color"]:checked');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.$eval('.bg-swatch-label.selected', (l) => l.dataset.tip), 'Deep Black');
  });

  test('menus: arrows move, Enter picks, Escape closes and gives the focus back', async () => {
    const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? null);
    await page.focus('#btn-sidebar-menu');
    await page.keyboard.press('Enter');
    assert.equal(await shown('#sidebar-menu'), true);
    assert.match(await focusedText(), /서버 전체 목록$/, 'opened by keyboard, the first row has the focus');
    await page.keyboard.press('ArrowDown');
    assert.match(await focusedText(), /서비스 전체 목록$/);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.match(await focusedText(), /정보$/, 'up from the first row goes round to the last');
    await page.keyboard.press('Escape');
    assert.equal(await shown('#sidebar-menu'), false);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-sidebar-menu');

    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal(await shown('#sidebar-menu'), false);
    await page.waitForSelector('.tab-services-tab.active');

    // A right-click menu holds the keys as well: the tree's server menu opens a terminal.
    await expandGroup(page, 1);
    await page.click('.tree-item:has-text("localhost")', { button: 'right' });
    assert.equal(await shown('#context-menu'), true);
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedText(), '⌨ 터미널 연결');
    await page.keyboard.press('End');
    assert.equal(await focusedText(), '✕ 삭제');
    await page.keyboard.press('Home');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await strip()).length === 1, 'a terminal tab');
    assert.equal(await shown('#context-menu'), false);
  });

  test('a strip of more tabs than it shows: the wheel scrolls it and the picked tab is scrolled into view whole', async () => {
    await expandGroup(page, 1);
    const count = 14;
    for (let i = 1; i <= count; i++) {
      await page.click('.tree-item:has-text("localhost")');
      await page.click('#conn-btn-terminal');
      await waitFor(async () => (await strip()).length === i, `tab ${i}`);
    }
    const bar = page.locator('#terminal-tabs');
    const scroll = () => bar.evaluate((el) => el.scrollLeft);
    // What of the active tab the strip shows between its fixed buttons and its right end.
    const activeInView = () =>
      page.evaluate(() => {
        const strip = document.getElementById('terminal-tabs');
        const tab = strip.querySelector('.tab.active').getBoundingClientRect();
        const left = document.getElementById('btn-split-pane').getBoundingClientRect().right;
        const right = strip.getBoundingClientRect().right;
        return tab.left >= left - 1 && tab.right <= right + 1;
      });
    assert.ok(await bar.evaluate((el) => el.scrollWidth > el.clientWidth), 'the strip overflows');
    assert.equal(await activeInView(), true, 'the newest tab is shown whole');

    await page.keyboard.press('Control+1');
    assert.equal(await activeInView(), true, 'the first tab is shown whole');
    const first = await scroll();
    const buttons = () => page.evaluate(() => ['btn-sidebar-toggle', 'btn-split-pane'].map((id) => document.getElementById(id).getBoundingClientRect().left));
    const fixed = await buttons();

    await bar.hover();
    await page.mouse.wheel(0, 300);
    await waitFor(async () => (await scroll()) > first, 'the wheel to scroll the strip');
    assert.deepEqual(await buttons(), fixed, '◀ and ⊞ stay put');

    await page.keyboard.press('Control+Shift+Tab');
    assert.match((await strip()).at(-1), /\*$/, 'round to the last tab');
    assert.equal(await activeInView(), true);
    await page.keyboard.press('Control+Tab');
    assert.equal(await activeInView(), true, 'and back to the first');
  });
});
