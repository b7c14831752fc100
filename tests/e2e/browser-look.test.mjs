// Browser mode's look: there is no window behind the page, so it is drawn opaque whatever the
// stored opacity, and the small grey texts stay readable on what they are drawn on.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup } from './support/page.mjs';

// WCAG contrast of an element's computed text colour against the colour it is drawn on: the
// backgrounds of it and its ancestors mixed from the root down, over white where the root is
// transparent (what a browser shows behind a page).
function contrastOf(selector) {
  const el = document.querySelector(selector);
  if (!el) return null;
  const parse = (c) => {
    const [r, g, b, a = 1] = c.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const over = (top, below) => ({
    r: top.r * top.a + below.r * (1 - top.a),
    g: top.g * top.a + below.g * (1 - top.a),
    b: top.b * top.a + below.b * (1 - top.a),
    a: 1,
  });
  const chain = [];
  for (let n = el; n; n = n.parentElement) chain.unshift(n);
  let bg = { r: 255, g: 255, b: 255, a: 1 };
  for (const n of chain) bg = over(parse(getComputedStyle(n).backgroundColor), bg);
  const fg = over(parse(getComputedStyle(el).color), bg);
  const lum = ({ r, g, b }) => {
    const lin = (v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const [hi, lo] = [lum(fg), lum(bg)].sort((a, b) => b - a);
  return Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100;
}

describe('browser mode look', () => {
  let app;
  let browser;
  let page;

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    // A stored translucent terminal does not make the page translucent here.
    await page.evaluate(() => localStorage.setItem('brinkhold_settings', JSON.stringify({ bgColor: '#000000', bgOpacity: 0.4 })));
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="1"]');
    await expandGroup(page, 1);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('the page is opaque and the settings page says why', async () => {
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(14, 14, 18)');
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    await page.click('.settings-tab[data-tab="terminal"]');
    assert.match(await page.locator('#setting-opaque-note').innerText(), /브라우저에서는 .*불투명/);
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="1"]');
    await expandGroup(page, 1);
  });

  test('the small grey texts read at 4.5:1 or better', async () => {
    // Two tabs of one server: the second one's label carries "#2"; the first is inactive.
    for (let i = 0; i < 2; i++) {
      const n = await page.locator('.tab[data-session-id]').count();
      await page.click('.tree-item:has-text("localhost")');
      await page.click('#conn-btn-terminal');
      await waitFor(async () => (await page.locator('.tab[data-session-id]').count()) === n + 1, 'a new tab');
    }
    await page.click('.tab[data-session-id="1"]');
    await page.hover('#btn-add-server');
    await page.waitForSelector('.page-tip:not(.hidden)');
    const texts = {
      tooltip: '.page-tip',
      'sidebar title "SERVERS"': '.sidebar-title',
      'status bar': '#status-right',
      'version line': '.dashboard-version',
      '"지우기"': '#btn-clear-recent',
      'inactive tab prefix': '.tab[data-session-id]:not(.active) .tab-prefix-text',
      'inactive tab "#2"': '.tab[data-session-id]:not(.active) .tab-session-num',
      'active tab prefix': '.tab.active .tab-prefix-text',
    };
    const measured = {};
    for (const [what, selector] of Object.entries(texts)) measured[what] = await page.evaluate(contrastOf, selector);
    for (const [what, ratio] of Object.entries(measured)) {
      assert.ok(ratio !== null && ratio >= 4.5, `${what}: ${ratio}:1 (${JSON.stringify(measured)})`);
    }
  });
});
