// Session logs against the sshd fixture: with logging on in the settings, a terminal's log holds
// its output as plain text (no escape sequences), readable by the user only, and nothing after
// "기록 중지" from the terminal's menu.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, invoke, waitForTerminalText } from './support/page.mjs';
import { canRunSshd, fixtureServer, startSshd } from './support/sshd.mjs';

const PROMPT = /^\$\s*$/m;

describe('session logs', { skip: !canRunSshd() && 'the sshd fixture needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;

  before(async () => {
    sshd = await startSshd();
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    // The server's own choice wins over the settings'.
    await invoke(page, 'db_add_server', { server: { ...fixtureServer(sshd, '운영/db'), session_log: 'plain' } });
    await page.evaluate(() => localStorage.setItem('brinkhold_settings', JSON.stringify({ sessionLog: 'off' })));
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    await expandGroup(page, 'null');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('a terminal\'s output is logged as plain text, 0600, until it is stopped', async () => {
    await page.click('.tree-item:has-text("운영/db")');
    await page.click('#conn-btn-terminal');
    await waitForTerminalText(page, PROMPT, 'the prompt', 30000);
    await page.keyboard.type("printf '\\033[31mRED\\033[0m-%s\\n' $((40+2))\n");
    await waitForTerminalText(page, /^RED-42$/m, 'the coloured line');

    await page.click('.xterm-instance.active .xterm-screen', { button: 'right', position: { x: 200, y: 120 } });
    await page.click('#term-ctx-menu .context-item:text-is("기록 중지")');
    await page.locator('.xterm-instance.active .xterm-screen').click();
    await page.keyboard.type('echo AFTER-$((1+1))\n');
    await waitForTerminalText(page, /^AFTER-2$/m, 'the line after the stop');

    const folder = join(app.home, '.local/share/io.tidecrest.Tidecrest/logs', '운영_db');
    const files = readdirSync(folder);
    assert.equal(files.length, 1);
    assert.match(files[0], /^\d{4}-\d{2}-\d{2}_\d{6}\.log$/);
    const file = join(folder, files[0]);
    const text = readFileSync(file, 'utf8');
    assert.match(text, /^RED-42$/m);
    assert.match(text, /Debian GNU\/Linux/, 'the session from its first byte');
    assert.doesNotMatch(text, /\x1b|\r/);
    assert.doesNotMatch(text, /AFTER-2/);
    assert.equal(statSync(file).mode & 0o777, 0o600);
    assert.equal(statSync(folder).mode & 0o777, 0o700);
  });

  test('the folder command makes and names a server\'s log folder, never outside the logs', async () => {
    const path = await invoke(page, 'terminal_log_folder', { serverName: '../../escape' });
    assert.equal(path, join(app.home, '.local/share/io.tidecrest.Tidecrest/logs', '_._.._escape'));
    await assert.rejects(invoke(page, 'terminal_log_start', { id: 99, serverName: 'x', style: 'html', timestamps: false }), /plain/);
    await waitFor(async () => statSync(path).isDirectory(), 'the folder');
  });
});
