// The tunnel panel against the sshd fixture: a local forward added from the server's menu,
// started until it shows "동작 중" and carries sshd's banner, then stopped.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, invoke } from './support/page.mjs';
import { canRunSshd, fixtureServer, startSshd } from './support/sshd.mjs';

// A port on 127.0.0.1 that nothing listens on.
function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The first bytes the listener at `port` sends, or the connection's error.
function firstBytes(port) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    socket.setTimeout(10000, () => socket.destroy(new Error('no data')));
    socket.once('data', (data) => {
      socket.destroy();
      resolve(data.toString('latin1'));
    });
    socket.once('error', reject);
  });
}

describe('port forwarding', { skip: !canRunSshd() && 'the sshd fixture needs root' }, () => {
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
    await invoke(page, 'db_add_server', { server: fixtureServer(sshd, 'tunnel-host') });
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('add a local forward from the server menu, start it, see it work, stop it', async () => {
    const port = await freePort();
    const server = (await invoke(page, 'db_get_servers')).find((s) => s.name === 'tunnel-host');
    await expandGroup(page, 'null');
    await page.locator(`.tree-item[data-server-id="${server.id}"]`).click({ button: 'right' });
    await page.click('#context-menu .context-item:has-text("터널")');
    await page.waitForSelector('#forward-overlay:not(.hidden)');
    assert.equal(await page.inputValue('#fwd-server'), String(server.id));
    assert.equal(await page.locator('#fwd-listen-address').isDisabled(), true, 'loopback until allowed');

    await page.fill('#fwd-name', 'sshd 배너');
    await page.fill('#fwd-listen-port', String(port));
    await page.fill('#fwd-target-host', '127.0.0.1');
    await page.fill('#fwd-target-port', String(sshd.port));
    // Enter in a field saves, as in every dialog.
    await page.press('#fwd-target-port', 'Enter');
    await page.waitForSelector('#forward-overlay.hidden', { state: 'attached' });

    const row = page.locator('#tunnel-panel tr[data-forward-id]', { hasText: 'sshd 배너' });
    await row.waitFor();
    assert.match(await row.textContent(), new RegExp(`127\\.0\\.0\\.1:${port} → 서버 쪽 127\\.0\\.0\\.1:${sshd.port}`));
    assert.equal((await row.locator('.tunnel-state').textContent()).trim(), '중지됨');

    const shownState = async () => (await row.locator('.tunnel-state').textContent()).trim();
    await row.locator('button[data-act="start"]').click();
    await waitFor(async () => !['중지됨', '시작 중'].includes(await shownState()), 'the start to settle', 30000);
    assert.equal(await shownState(), '동작 중');
    assert.match(await firstBytes(port), /^SSH-2\.0-/);

    await row.locator('button[data-act="stop"]').click();
    await waitFor(async () => (await shownState()) === '중지됨', '중지됨');
    await assert.rejects(firstBytes(port), 'the listener is gone once stopped');
  });

  test('a running forward ends with the program', async () => {
    const [forward] = await invoke(page, 'db_get_forwards');
    const row = page.locator(`#tunnel-panel tr[data-forward-id="${forward.id}"]`);
    await row.locator('button[data-act="start"]').click();
    await waitFor(async () => (await row.locator('.tunnel-state').textContent()).trim() === '동작 중', '동작 중', 30000);
    assert.match(await firstBytes(forward.listen_port), /^SSH-2\.0-/);
    await app.stop();
    await waitFor(() => firstBytes(forward.listen_port).then(() => false, () => true), 'the listener gone with the program');
  });
});
