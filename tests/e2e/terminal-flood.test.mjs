// A terminal under a flood of output: nothing is lost in a shown tab, the page keeps answering,
// and Ctrl-C reaches the program at once because the flood waits in the pseudo-terminal.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, waitForTerminalText } from './support/page.mjs';

const LINES = 10_000_000; // 10 characters a line: 100 MB
let app;
let browser;
let page;
let dir;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tidecrest-flood-'));
  const line = (i) => `${String(i).padStart(9, '0')}\n`;
  const chunk = [];
  for (let i = 1; i <= LINES; i++) {
    chunk.push(line(i));
    if (chunk.length === 1_000_000 || i === LINES) {
      writeFileSync(join(dir, 'big.txt'), chunk.join(''), { flag: 'a' });
      chunk.length = 0;
    }
  }
  app = await startServer();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(app.url);
  // Counts what reaches xterm.js: every write of every terminal, text or (browser mode's
  // output) UTF-8 bytes. The flood is ASCII, so a byte is a character.
  await page.evaluate(() => {
    window.__written = { chars: 0, newlines: 0, tail: '' };
    const write = window.Terminal.prototype.write;
    const decoder = new TextDecoder();
    window.Terminal.prototype.write = function (data, cb) {
      const w = window.__written;
      const newline = typeof data === 'string' ? '\n' : 10;
      w.chars += data.length;
      for (let i = data.indexOf(newline); i !== -1; i = data.indexOf(newline, i + 1)) w.newlines++;
      w.tail = (w.tail + (typeof data === 'string' ? data : decoder.decode(data.subarray(-200)))).slice(-200);
      return write.call(this, data, cb);
    };
  });
  await page.waitForSelector('.tree-group-header[data-group-id="1"]');
  await expandGroup(page, 1);
  await page.click('.tree-item:has-text("localhost")');
  await page.click('#conn-btn-terminal');
  await waitForTerminalText(page, /[#$]\s*$/m, 'the local shell prompt');
});

after(async () => {
  await browser?.close();
  await app?.stop();
  // The local shell may still be writing its history into the home just after the program ends.
  if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const written = () => page.evaluate(() => ({ ...window.__written }));

test('cat of 100 MB: every line reaches the terminal while the page keeps answering', async () => {
  await page.evaluate(() => Object.assign(window.__written, { chars: 0, newlines: 0, tail: '' }));
  await page.keyboard.type(`cat ${join(dir, 'big.txt')}; echo FLOOD-$((1+1))-END\n`);
  await waitFor(async () => (await written()).newlines > LINES / 20, 'the flood to start', 30000);

  // A click in the sidebar is handled while the flood goes on.
  const header = '.tree-group-header[data-group-id="null"]';
  const wasCollapsed = await page.locator(`.tree-group:has(> ${header})`).evaluate((el) => el.classList.contains('collapsed'));
  await page.click(header);
  const nowCollapsed = await page.locator(`.tree-group:has(> ${header})`).evaluate((el) => el.classList.contains('collapsed'));
  assert.equal(nowCollapsed, !wasCollapsed);
  assert.ok((await written()).newlines < LINES, 'the click was answered before the flood ended');
  assert.equal(await page.evaluate(() => window.__TIDECREST__.invoke('app_build_version')), '1.0.7.1');

  await waitFor(async () => /FLOOD-2-END/.test((await written()).tail), 'the end of the flood', 300000);
  const w = await written();
  // Each line of the file arrives as its ten characters with the pty's CR before the LF.
  assert.ok(w.newlines >= LINES + 1, `lines: ${w.newlines}`);
  assert.ok(w.chars >= LINES * 11, `characters: ${w.chars}`);
  await page.click(header); // back as it was
});

test('Ctrl-C stops a yes flood at once', async () => {
  await page.click('.xterm-instance.active');
  await page.evaluate(() => Object.assign(window.__written, { chars: 0, newlines: 0, tail: '' }));
  await page.keyboard.type('yes tidecrest-flood\n');
  await waitFor(async () => (await written()).newlines > 200000, 'yes to flood the terminal', 30000);
  await page.keyboard.press('Control+C');
  // Output stops: a quiet half second soon after the interrupt, and the prompt is back.
  await waitFor(async () => {
    const a = (await written()).chars;
    await new Promise((r) => setTimeout(r, 500));
    return (await written()).chars === a;
  }, 'the flood to stop', 5000);
  await page.keyboard.type('echo AFTER-$((2+2))\n');
  await waitFor(async () => /AFTER-4/.test((await written()).tail), 'the shell to answer again', 5000);
});

test('the scrollbar thumb follows output and scrolling', async () => {
  const view = '.xterm-instance.active';
  const thumb = () =>
    page.evaluate((v) => {
      const track = document.querySelector(`${v} .xterm-custom-scrollbar`);
      const t = track.querySelector('.xterm-custom-scrollbar-thumb');
      return { shown: track.style.display !== 'none', top: parseFloat(t.style.top), height: parseFloat(t.style.height), track: track.clientHeight };
    }, view);
  await page.click(view);
  await page.keyboard.type('clear; seq 1 400; echo SEQ-$((3+3))-DONE\n');
  await waitFor(async () => /SEQ-6-DONE/.test((await written()).tail), 'the numbers', 10000);
  // At the bottom of a buffer several screens long: the thumb is short and sits at the end.
  await waitFor(async () => {
    const t = await thumb();
    return t.shown && t.height < t.track / 2 && Math.abs(t.top + t.height - t.track) < 2;
  }, 'the thumb at the bottom', 5000);

  const atBottom = await thumb();
  await page.keyboard.press('Shift+PageUp');
  await page.keyboard.press('Shift+PageUp');
  await waitFor(async () => (await thumb()).top < atBottom.top - 20, 'the thumb to move up with the view', 5000);
  await page.keyboard.press('Shift+PageDown');
  await page.keyboard.press('Shift+PageDown');
  await waitFor(async () => {
    const t = await thumb();
    return Math.abs(t.top + t.height - t.track) < 2;
  }, 'the thumb back at the bottom', 5000);
});

test('with four hidden tabs flooding, a click switches tabs and typing is answered', async () => {
  const first = await page.evaluate(() => document.querySelector('.tab.active[data-session-id]').dataset.sessionId);
  for (let i = 0; i < 4; i++) {
    const n = await page.locator('.tab[data-session-id]').count();
    await page.click('.tree-item:has-text("localhost")');
    await page.click('#conn-btn-terminal');
    await waitFor(async () => (await page.locator('.tab[data-session-id]').count()) === n + 1, 'a new tab');
    await waitForTerminalText(page, /[#$]\s*$/m, 'the prompt of the new tab');
    await page.keyboard.type('yes tidecrest-hidden-flood\n');
  }
  await page.evaluate(() => Object.assign(window.__written, { chars: 0, newlines: 0, tail: '' }));
  await page.click(`.tab[data-session-id="${first}"]`);
  await waitFor(
    async () => page.locator(`.tab[data-session-id="${first}"]`).evaluate((el) => el.classList.contains('active')),
    'the first tab to be active',
    5000,
  );
  await page.click('.xterm-instance.active');
  await page.keyboard.type('echo QUIET-$((5+5))\n');
  await waitForTerminalText(page, /QUIET-10/, 'the echo in the shown tab', 10000);

  // Keys typed right after a switch go to the terminal switched to, not to the page.
  const focused = await page.evaluate(() => {
    [...document.querySelectorAll('.tab[data-session-id]:not(.active)')][0].click();
    return document.activeElement === document.querySelector('.xterm-instance.active textarea');
  });
  assert.ok(focused, 'the terminal switched to has the keyboard at once');
});
