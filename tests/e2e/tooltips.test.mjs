// Tooltips are the page's own: no element carries a title for the web view to show in a window
// of its own, a tip shows after the pointer rests on its element, and it goes when a dialog
// opens under the resting pointer, on a key and when the pointer leaves. (The row's host label,
// which the desktop web view keeps hovered under a dialog, is checked in the desktop window.)
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup } from './support/page.mjs';

describe('tooltips', () => {
  let app;
  let browser;
  let page;

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="1"]');
    await expandGroup(page, 1);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const tip = () => page.evaluate(() => {
    const el = document.querySelector('.page-tip');
    if (!el || el.classList.contains('hidden')) return null;
    const box = el.getBoundingClientRect();
    return { text: el.textContent, top: box.top, left: box.left, right: box.right };
  });
  const shown = async (what) => {
    await waitFor(async () => (await tip()) !== null, what);
    return tip();
  };
  const gone = (what) => waitFor(async () => (await tip()) === null, what);

  test('no element has a title for the web view to show', async () => {
    await page.click('.tree-item:has-text("localhost")');
    await page.waitForSelector('#conn-overlay:not(.hidden)');
    await page.keyboard.press('Escape');
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    await page.click('.settings-tab[data-tab="terminal"]');
    const titled = await page.evaluate(() => [...document.querySelectorAll('[title]')].map((e) => e.outerHTML.slice(0, 80)));
    await page.keyboard.press('Escape');
    assert.deepEqual(titled, []);
  });

  test('a tip shows beside its element after a rest and goes when the pointer leaves', async () => {
    await page.hover('#btn-add-server');
    const t = await shown('the tip of "+"');
    assert.equal(t.text, '서버 추가');
    const button = await page.locator('#btn-add-server').boundingBox();
    assert.ok(t.top >= button.y + button.height && t.top < button.y + button.height + 20, `below the button: ${JSON.stringify(t)}`);
    assert.ok(t.left >= 0 && t.right <= 1200, `inside the window: ${JSON.stringify(t)}`);
    await page.mouse.move(700, 500);
    await gone('the tip after the pointer left');
  });

  test('a dialog that opens under the resting pointer takes the tip away', async () => {
    await page.hover('#btn-sidebar-menu');
    assert.equal((await shown('the tip of "···"')).text, '더보기');
    // Opened by the program, not by the user (as a password prompt is): no key, no press.
    await page.evaluate(() => import('/workspace/settings.js').then((m) => m.openSettingsModal()));
    await gone('the tip under the settings dialog');
    await page.keyboard.press('Escape');
  });

  test('a key takes the tip away, and Tab onto a button shows its tip', async () => {
    await page.hover('#btn-add-server');
    await shown('the tip of "+"');
    await page.keyboard.press('Shift');
    await gone('the tip after a key');

    await page.mouse.move(700, 500);
    // From "+" the keyboard's next stop is "···" beside it.
    await page.focus('#btn-add-server');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-sidebar-menu');
    assert.equal((await shown('the tip of the focused button')).text, '더보기');
    await page.keyboard.press('Tab');
    await gone('the tip after the focus moved on');
  });
});
