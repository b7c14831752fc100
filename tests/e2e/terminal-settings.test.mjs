// The settings dialog's terminal page in Chromium against the real program: the page opens on
// the stored record, every change applies at once to every terminal tab, the preview and the
// window look, and the font-size keys stop at their limits.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, waitForTerminalText } from './support/page.mjs';

describe('terminal appearance settings', () => {
  let app;
  let browser;
  let page;

  const storedLook = () =>
    execFileSync('sqlite3', [join(app.home, '.local/share/io.tidecrest.Tidecrest/servers.db'),
      "SELECT value FROM app_settings WHERE key = 'blur_enabled'"], { encoding: 'utf8' }).trim();
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('brinkhold_settings')));
  // What every terminal tab carries: its options and its view's background.
  const tabLooks = () =>
    page.evaluate(() =>
      window.__terms.map((t) => ({
        fontSize: t.options.fontSize,
        fontFamily: t.options.fontFamily,
        cursorStyle: t.options.cursorStyle,
        background: t.options.theme.background,
        surface: t.element?.closest('.xterm-instance')?.style.getPropertyValue('--terminal-bg') ?? null,
      })),
    );

  const openTerminalTab = async () => {
    const before = await page.evaluate(() => window.__terms.length);
    await page.click('.tree-item:has-text("localhost")');
    await page.click('#conn-btn-terminal');
    await waitFor(() => page.evaluate((n) => window.__terms.length > n && window.__terms.at(-1).element, before), 'a new terminal');
  };

  const openTerminalPage = async () => {
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    await page.click('.settings-tab[data-tab="terminal"]');
    await page.waitForSelector('#terminal-preview .xterm-rows');
  };

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    // Keeps every terminal the page creates (tabs, not the preview: it opens in the dialog).
    await page.evaluate(() => {
      window.__terms = [];
      const Base = window.Terminal;
      window.Terminal = class extends Base {
        constructor(options) {
          super(options);
          if (options.allowTransparency) window.__terms.push(this);
        }
      };
    });
    await page.waitForSelector('.tree-group-header[data-group-id="1"]');
    await expandGroup(page, 1);
    await openTerminalTab();
    await waitForTerminalText(page, /[#$]\s*$/m, 'the local shell prompt');
    await openTerminalTab();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    // The local shells may still be writing their history into the home as they end.
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('with nothing stored: default look, translucent window, and the page shows it', async () => {
    for (const look of await tabLooks()) {
      assert.deepEqual(look, {
        fontSize: 13,
        fontFamily: "'SF Mono', 'Cascadia Code', 'Fira Code', 'Noto Sans Mono CJK KR', monospace",
        cursorStyle: 'block',
        background: 'rgba(0, 0, 0, 0.85)',
        surface: 'rgba(0, 0, 0, 0.85)',
      });
    }
    await waitFor(() => storedLook() === '1', 'the window look stored as translucent');

    await openTerminalPage();
    const form = await page.evaluate(() => ({
      fontLabel: document.querySelector('#setting-font-family').selectedOptions[0].textContent,
      size: document.querySelector('#setting-font-size').value,
      selected: [...document.querySelectorAll('.bg-swatch-label.selected')].map((l) => l.dataset.tip),
      name: document.querySelector('#bg-color-name').textContent,
      opacity: document.querySelector('#setting-bg-opacity-value').textContent,
      cursor: document.querySelector('input[name="cursor_style"]:checked').value,
      blink: document.querySelector('#setting-cursor-blink').checked,
    }));
    assert.deepEqual(form, { fontLabel: 'SF Mono', size: '13', selected: ['Black'], name: 'Black', opacity: '85%', cursor: 'block', blink: true });
    const preview = () => page.textContent('#terminal-preview .xterm-rows');
    await waitFor(async () => /Welcome to Ubuntu 22\.04/.test(await preview()), 'the preview sample');
    assert.match(await preview(), /ubuntu@web-01:~\$/);
  });

  test('the preview takes typing as a tab does: Korean composed through the input method shows once', async () => {
    await page.click('#terminal-preview');
    const cdp = await page.context().newCDPSession(page);
    const compose = async (states) => {
      for (const text of states) await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      await cdp.send('Input.insertText', { text: states.at(-1) });
    };
    await compose(['ㅎ', '하', '한']);
    await page.keyboard.press('Space');
    await compose(['ㄱ', '그', '글']);
    await page.keyboard.type(' ok');
    await page.keyboard.press('Backspace');
    const promptLine = async () => (await page.$$eval('#terminal-preview .xterm-rows > div', (rows) => rows.map((r) => r.textContent)))
      .find((line) => line.includes('ubuntu@web-01'))?.trimEnd();
    await waitFor(async () => (await promptLine()) === 'ubuntu@web-01:~$ 한 글 o', 'the typed line in the preview')
      .catch(async (e) => assert.fail(`${e.message}: ${await promptLine()}`));
    await cdp.detach();
  });

  test('the opacity slider applies to every tab and the window, and stores the whole form', async () => {
    await page.fill('#setting-bg-opacity', '100');
    assert.equal(await page.textContent('#setting-bg-opacity-value'), '100%');
    await waitFor(() => storedLook() === '0', 'the window look stored as opaque');
    const record = await stored();
    assert.equal(record.bgOpacity, 1);
    // The form is read as a whole: the list's first family replaces the default one.
    assert.equal(record.fontFamily, "'SF Mono', monospace");
    for (const look of await tabLooks()) {
      assert.equal(look.background, 'rgba(0, 0, 0, 1)');
      assert.equal(look.surface, 'rgba(0, 0, 0, 1)');
    }
    const previewBg = await page.evaluate(() => document.getElementById('terminal-preview').style.getPropertyValue('--terminal-bg'));
    assert.equal(previewBg, 'rgba(0, 0, 0, 1)');

    await page.fill('#setting-bg-opacity', '40');
    await waitFor(() => storedLook() === '1', 'the window look stored as translucent again');
    for (const look of await tabLooks()) assert.equal(look.background, 'rgba(0, 0, 0, 0.4)');
  });

  test('swatches and the custom colour: a preset names itself, custom applies only once picked', async () => {
    await page.click('.bg-swatch-label[data-tip="Dracula"]');
    assert.equal(await page.textContent('#bg-color-name'), 'Dracula');
    assert.equal((await stored()).bgColor, '#282a36');
    for (const look of await tabLooks()) assert.equal(look.background, 'rgba(40, 42, 54, 0.4)');

    await page.click('.bg-swatch-custom');
    assert.equal(await page.isVisible('#setting-bg-custom'), true);
    assert.equal((await stored()).bgColor, '#282a36', 'choosing custom alone changes nothing');

    await page.fill('#setting-bg-custom', '#123456');
    assert.equal(await page.textContent('#bg-color-name'), '사용자 지정');
    assert.deepEqual(await page.$$eval('.bg-swatch-label.selected', (ls) => ls.map((l) => l.dataset.tip)), ['직접 선택']);
    assert.equal((await stored()).bgColor, '#123456');
    for (const look of await tabLooks()) assert.equal(look.surface, 'rgba(18, 52, 86, 0.4)');

    // Reopened on a colour that is no preset: the custom swatch, the picker with the colour.
    await page.click('#settings-close');
    assert.equal(await page.$('#terminal-preview .xterm'), null, 'the preview is disposed on closing');
    await openTerminalPage();
    assert.equal(await page.isChecked('input[name="bg_color"][value="custom"]'), true);
    assert.equal(await page.inputValue('#setting-bg-custom'), '#123456');
    assert.equal(await page.isVisible('#setting-bg-custom'), true);
    assert.equal(await page.textContent('#bg-color-name'), '사용자 지정');
  });

  test('size, cursor shape and font changes reach every tab', async () => {
    await page.fill('#setting-font-size', '17');
    await page.dispatchEvent('#setting-font-size', 'change');
    await page.click('.cursor-option:has-text("막대")');
    await page.selectOption('#setting-font-family', { label: 'Menlo' });
    for (const look of await tabLooks()) {
      assert.equal(look.fontSize, 17);
      assert.equal(look.cursorStyle, 'bar');
      assert.equal(look.fontFamily, 'Menlo, monospace');
    }
    assert.deepEqual((await stored()).fontSize, 17);
    await page.click('#settings-close');
  });

  test('Ctrl with + and - steps the size and stops at 32 and 8', async () => {
    await page.click('.xterm-instance.active .xterm-screen');
    const press = async (key, times) => {
      for (let i = 0; i < times; i++) await page.keyboard.press(key);
    };
    await press('Control+Equal', 20);
    assert.equal((await stored()).fontSize, 32);
    for (const look of await tabLooks()) assert.equal(look.fontSize, 32);
    await press('Control+Minus', 30);
    assert.equal((await stored()).fontSize, 8);
    for (const look of await tabLooks()) assert.equal(look.fontSize, 8);
  });
});
