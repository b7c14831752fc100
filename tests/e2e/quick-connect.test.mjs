// The quick-connect box against the sshd fixture: finding a catalogued server by its Hangul
// initials and opening it, the key that stays the shell's inside a terminal, and a login typed as
// user@host:port connected to as it stands or saved first.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { invoke, terminalText, waitForTerminalText } from './support/page.mjs';
import { canRunSshd, fixtureServer, startSshd } from './support/sshd.mjs';

const PROMPT = /^\$\s*$/m;

describe('quick connect', { skip: !canRunSshd() && 'the sshd fixture needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;

  const server = (name, extra) => fixtureServer(sshd, name, extra);
  const paletteShown = () => page.locator('#palette-overlay').evaluate((el) => !el.classList.contains('hidden')).catch(() => false);
  const rowTitles = () => page.locator('#palette-list .palette-row .palette-title').allTextContents();
  const askpassShown = () => page.locator('#askpass-modal').evaluate((el) => !el.classList.contains('hidden'));

  async function closeAllTabs() {
    while (await page.locator('.tab[data-session-id] .tab-close').count()) {
      await page.locator('.tab[data-session-id] .tab-close').first().click({ force: true });
    }
  }

  before(async () => {
    sshd = await startSshd();
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    // A stored password that only lets the right login in: the other server must not be chosen.
    await invoke(page, 'db_add_server', { server: server('베타 서버') });
    await invoke(page, 'db_add_server', { server: server('alpha-web', { password: 'not-the-password' }) });
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('Hangul initials find a server and Enter opens its terminal; inside it Ctrl+K stays the shell\'s', async () => {
    await page.keyboard.press('Control+k');
    await waitFor(paletteShown, 'the box');
    await page.keyboard.type('ㅂㅌ');
    assert.deepEqual((await rowTitles())[0], '베타 서버');
    await page.keyboard.press('Enter');
    assert.equal(await paletteShown(), false);
    await waitForTerminalText(page, PROMPT, 'the prompt of the chosen server', 30000);

    // In the terminal Ctrl+K reaches the program as the control character it is.
    await page.keyboard.type('od -An -c\n');
    await page.keyboard.press('Control+k');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+d');
    await waitForTerminalText(page, /^\s+\\v\s+\\n$/m, 'Ctrl+K read by the program');
    assert.equal(await paletteShown(), false, 'Ctrl+K in a terminal is the shell\'s');
    await page.keyboard.press('Control+Shift+K');
    await waitFor(paletteShown, 'the box over the terminal');
    await page.keyboard.press('Escape');
    await waitFor(async () => !(await paletteShown()), 'the box closed');
    await closeAllTabs();
  });

  test('user@host:port: connect without saving, or save and connect; a catalogued login is not offered again', async () => {
    // The catalogue holds this server as 127.0.0.1: by its other name it is a new login.
    const login = `${sshd.user}@localhost:${sshd.port}`;
    const before = (await invoke(page, 'db_get_servers')).length;
    await page.locator('#server-tree').click();
    await page.keyboard.press('Control+k');
    await waitFor(paletteShown, 'the box');
    await page.keyboard.type(login);
    const titles = await rowTitles();
    assert.deepEqual(titles.slice(0, 2), ['바로 연결', '저장 후 연결']);

    await page.keyboard.press('Enter');
    await waitFor(askpassShown, 'the password question of the typed login');
    assert.equal(await page.textContent('#askpass-title'), login);
    await page.fill('#askpass-input', sshd.password);
    await page.keyboard.press('Enter');
    await waitForTerminalText(page, PROMPT, 'the prompt of the typed login', 30000);
    assert.equal((await invoke(page, 'db_get_servers')).length, before, 'nothing saved');
    const recent = await page.evaluate(() => localStorage.getItem('brinkhold_recent'));
    assert.doesNotMatch(recent ?? '', /-\d/, 'an unsaved login is not a recent server');
    await closeAllTabs();

    // The file side asks for the password here, since no client question comes.
    await page.locator('#server-tree').click();
    await page.keyboard.press('Control+k');
    await page.keyboard.type(login);
    await page.keyboard.press('Shift+Enter');
    await waitFor(askpassShown, 'the password question of the file side');
    await page.fill('#askpass-input', sshd.password);
    await page.keyboard.press('Enter');
    await waitFor(() => page.locator('.sftp-container.active [data-role="remote-file-list"] .sftp-file-row').count(), 'the remote listing');
    assert.equal((await invoke(page, 'db_get_servers')).length, before, 'nothing saved');

    await page.locator('#server-tree').click();
    await page.keyboard.press('Control+k');
    await page.keyboard.type(login);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitFor(askpassShown, 'the password question of the saved login');
    await page.fill('#askpass-input', sshd.password);
    await page.keyboard.press('Enter');
    await waitForTerminalText(page, PROMPT, 'the prompt of the saved login', 30000);
    const saved = (await invoke(page, 'db_get_servers')).find((s) => s.name === login);
    assert.ok(saved, 'saved under its own name');
    assert.deepEqual([saved.host, saved.port, saved.user, saved.auth_type, saved.group_id], ['localhost', sshd.port, sshd.user, 'password', null]);
    assert.match(await terminalText(page), /\$/);
    await closeAllTabs();

    await page.locator('#server-tree').click();
    await page.keyboard.press('Control+k');
    await page.keyboard.type(login);
    assert.ok(!(await rowTitles()).includes('바로 연결'), 'the catalogued login is found, not offered as new');
    await page.keyboard.press('Escape');
  });

  test('an action runs from the box', async () => {
    await page.locator('#server-tree').click();
    await page.keyboard.press('Control+k');
    await page.keyboard.type('설정');
    await page.keyboard.press('Enter');
    await waitFor(() => page.locator('#settings-overlay').evaluate((el) => !el.classList.contains('hidden')), 'the settings dialog');
  });
});
