// Files dropped onto terminals of servers without an SFTP tab: each upload reports to its own
// notice and leaves no trace among the SFTP tabs, so a second drop onto another server's
// terminal goes to that server while the first still runs, the panel tabs keep working, and the
// first server's SFTP tab opens as usual afterwards.
import assert from 'node:assert/strict';
import { chownSync, existsSync, mkdirSync, readFileSync, realpathSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { canRunSshd, fixtureServer, startSshd } from './support/sshd.mjs';
import { expandGroup, invoke, waitForTerminalText } from './support/page.mjs';

const BIG_BYTES = 1536 * 1024 * 1024;

describe('drops onto terminals', { skip: !canRunSshd() && 'the test sshd needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;
  let remoteHome;
  const errors = [];
  const servers = {};

  const deliverDrop = (payload) =>
    page.evaluate((p) => window.__TIDECREST__.__deliver([{ event: 'file-drop', payload: p }]), payload);
  const terminalCenter = async () => {
    const box = await page.locator('.xterm-instance.active').boundingBox();
    return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  };
  const terminalTab = (name) => page.locator(`.tab[data-session-id]:has-text("${name}")`);

  async function openTerminalIn(name, dir) {
    await page.click(`.tree-item[data-server-id="${servers[name].id}"]`);
    await page.click('#conn-btn-terminal');
    await waitForTerminalText(page, /^\$\s*$/m, `the prompt of ${name}`, 30000);
    await page.keyboard.type(`cd '${dir}' && echo in-${name}-$((6*7))\n`);
    await waitForTerminalText(page, new RegExp(`^in-${name}-42$`, 'm'), `the cd of ${name}`);
  }

  const ownedDir = (name) => {
    const dir = join(remoteHome, name);
    mkdirSync(dir);
    const { uid, gid } = statSync(remoteHome);
    chownSync(dir, uid, gid);
    return dir;
  };

  before(async () => {
    sshd = await startSshd();
    remoteHome = realpathSync(sshd.home);
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.goto(app.url);
    for (const name of ['drop-a', 'drop-b']) await invoke(page, 'db_add_server', { server: fixtureServer(sshd, name) });
    for (const s of await invoke(page, 'db_get_servers')) servers[s.name] = s;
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

  test('a second drop goes to its own server while the first runs; panel tabs and the SFTP tab stay whole', async () => {
    const aDir = ownedDir('a dir');
    const bDir = ownedDir('b dir');
    await openTerminalIn('drop-b', bDir);
    await openTerminalIn('drop-a', aDir);

    // Large enough to be still on its way through the rest of the steps; sparse, so cheap to make.
    const local = join(app.home, 'drops');
    mkdirSync(local);
    writeFileSync(join(local, 'big.bin'), '');
    truncateSync(join(local, 'big.bin'), BIG_BYTES);
    writeFileSync(join(local, 'small.txt'), 'for b\n');

    await deliverDrop({ kind: 'drop', ...(await terminalCenter()), paths: [join(local, 'big.bin')] });
    const firstPct = page.locator('.sftp-toast .upload-notice-pct');
    await waitFor(async () => !['', '0%'].includes((await firstPct.textContent().catch(() => '')) ?? ''), 'the first upload under way', 30000);

    await terminalTab('drop-b').click();
    await waitForTerminalText(page, /^in-drop-b-42$/m, 'drop-b\'s terminal shown');
    await deliverDrop({ kind: 'drop', ...(await terminalCenter()), paths: [join(local, 'small.txt')] });
    await waitFor(() => existsSync(join(bDir, 'small.txt')), 'the second drop in drop-b\'s directory', 30000);
    assert.equal(readFileSync(join(bDir, 'small.txt'), 'utf8'), 'for b\n');
    assert.equal(existsSync(join(aDir, 'small.txt')), false, 'nothing of the second drop in drop-a\'s directory');

    // Panel tabs open and take clicks while the first upload still runs.
    // The upload travels under a hidden name: the file's own name appears at its end.
    assert.equal(existsSync(join(aDir, 'big.bin')), false, 'the first upload is still running');
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("서버 전체 목록")');
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("서비스 전체 목록")');
    await page.click('.tab-servers-tab');
    await page.waitForSelector('#server-list-panel.active');
    await page.click('.tab-services-tab');
    await page.waitForSelector('#service-list-panel.active');

    await waitFor(() => existsSync(join(aDir, 'big.bin')), 'the first upload to finish', 120000);
    assert.equal(statSync(join(aDir, 'big.bin')).size, BIG_BYTES);
    // Its batch has ended once its rows are off the board; then its own connection is let go.
    await waitFor(
      () => page.evaluate(async (id) => (await import('/files/transfers.js')).board.itemsOf(id).length === 0, servers['drop-a'].id),
      'the first batch to end',
    );

    // drop-a's SFTP tab is a tab like any other: it opens, lists, and shows no rows of the drops.
    await page.click(`.tree-item[data-server-id="${servers['drop-a'].id}"]`);
    await page.click('#conn-btn-sftp');
    const tabSelector = `.sftp-container.active[data-sftp-id="${servers['drop-a'].id}"]`;
    await page.waitForSelector(`${tabSelector} [data-role="remote-file-list"] .sftp-file-row`);
    assert.equal(await page.locator(`${tabSelector} .sftp-transfer-row`).count(), 0);
    await page.click('.tab-servers-tab');
    await page.waitForSelector('#server-list-panel.active');
    await page.click(`.sftp-tab[data-sftp-id="${servers['drop-a'].id}"]`);
    await page.waitForSelector(tabSelector);
    assert.deepEqual(errors, []);
  });
});
