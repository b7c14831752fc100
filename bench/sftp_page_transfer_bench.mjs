// One file uploaded and downloaded from the page's SFTP tab (Chromium, browser mode, the test
// sshd on loopback), from the click to the end shown on the page, beside OpenSSH's `sftp`
// moving the same file to and from the same server in the same run.
//
//   node bench/sftp_page_transfer_bench.mjs [build-dir] [size-MiB] [runs]
//
// Upload: click on the selection bar's upload button → the status "1개 항목 업로드 완료".
// Download: double-click on the remote row → the "다운로드 완료" notice.
// Needs root (the test sshd's account).
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { closeSync, mkdirSync, openSync, readFileSync, rmSync, statSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const buildDir = resolve(process.argv[2] ?? 'build');
const sizeMiB = Number(process.argv[3] ?? 512);
const runs = Number(process.argv[4] ?? 3);
process.env.TIDECREST_BIN = join(buildDir, 'tidecrest');
const { launchBrowser, scratchHome, startServer } = await import('../tests/e2e/support/app.mjs');
const { startSshd } = await import('../tests/e2e/support/sshd.mjs');
const { fillServerDialog } = await import('../tests/e2e/support/page.mjs');

const sha = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mbps = (ms) => ((sizeMiB * 1048576) / 1e6 / (ms / 1000)).toFixed(1);

function writeRandomFile(path) {
  const fd = openSync(path, 'w');
  const chunk = randomBytes(1 << 20);
  for (let i = 0; i < sizeMiB; i++) writeSync(fd, chunk);
  closeSync(fd);
}

const sshd = await startSshd();
const home = scratchHome('tidecrest-bench-');
const app = await startServer({ home });
const browser = await launchBrowser();
const scratch = join(tmpdir(), `tidecrest-sftp-bench-${process.pid}`);
try {
  const local = join(home, 'bench');
  mkdirSync(local);
  mkdirSync(join(home, 'Downloads'));
  mkdirSync(scratch);
  const source = join(local, 'payload.bin');
  writeRandomFile(source);
  const sourceSum = sha(source);
  const remote = join(sshd.home, 'payload.bin');

  // OpenSSH's client with the fixture's key, on a throw-away known-hosts file.
  const opensshSftp = (command) => {
    const t = process.hrtime.bigint();
    execFileSync('sftp', [
      '-q', '-b', '-', '-P', String(sshd.port), '-i', sshd.keyPath,
      '-o', 'StrictHostKeyChecking=no', '-o', 'UserKnownHostsFile=/dev/null', '-o', 'BatchMode=yes',
      `${sshd.user}@127.0.0.1`,
    ], { input: `${command}\n`, stdio: ['pipe', 'ignore', 'pipe'] });
    return Number(process.hrtime.bigint() - t) / 1e6;
  };

  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.goto(app.url);
  await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  await page.click('#btn-add-server');
  await fillServerDialog(page, { name: 'bench', groupId: null, host: 'LOCALHOST', port: sshd.port, user: sshd.user, password: sshd.password });
  await page.click('#btn-modal-save');
  await page.waitForSelector('#modal-overlay.hidden', { state: 'attached' });
  const server = (await page.evaluate(() => window.__TIDECREST__.invoke('db_get_servers'))).find((s) => s.name === 'bench');
  await page.evaluate(async (s) => (await import('/files/sftp-tab.js')).openSftpTab(s), server);
  await page.waitForSelector('.sftp-container.active [data-role="remote-file-list"] .sftp-file-row');
  const navigate = (which, path) =>
    page.evaluate(async ([id, p, w]) => {
      const view = await import('/files/browser-view.js');
      await (w === 'remote' ? view.sftpNavigate(id, p) : view.localNavigate(id, p));
    }, [server.id, path, which]);
  await navigate('local', local);
  const row = (pane) => page.locator(`.sftp-container.active [data-role="${pane}-file-list"] .sftp-file-row:has(.sftp-file-label:text-is("payload.bin"))`);

  // Times, inside the page, from the user's action to the first moment `done` holds.
  const timeInPage = (trigger, doneCheck) =>
    page.evaluate(([triggerKind, doneKind]) => new Promise((resolveTime) => {
      let start = null;
      const status = () => document.querySelector('.sftp-container.active [data-role="remote-status"]')?.textContent ?? '';
      const done = doneKind === 'upload' ? () => status() === '1개 항목 업로드 완료' : () => !!document.querySelector('.download-toast');
      const observer = new MutationObserver(() => {
        if (start !== null && done()) {
          observer.disconnect();
          resolveTime(performance.now() - start);
        }
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      document.addEventListener(triggerKind, () => (start = performance.now()), { capture: true, once: true });
    }), [trigger, doneCheck]);

  const page_up = [];
  const page_down = [];
  const ssh_up = [];
  const ssh_down = [];
  const ssh_connect = [];
  for (let i = 0; i < runs; i++) {
    rmSync(remote, { force: true });
    await navigate('remote', sshd.home);
    await row('local').click();
    const up = timeInPage('click', 'upload');
    await page.click('.sftp-container.active [data-role="local-bulk"] .sftp-bulk-btn.upload');
    page_up.push(await up);
    if (sha(remote) !== sourceSum) throw new Error('the page upload differs from the source');

    const downloaded = join(home, 'Downloads', 'payload.bin');
    rmSync(downloaded, { force: true });
    await page.evaluate(() => document.querySelectorAll('.download-toast').forEach((el) => el.remove()));
    await row('remote').waitFor();
    const down = timeInPage('dblclick', 'download');
    await row('remote').dblclick();
    page_down.push(await down);
    if (sha(downloaded) !== sourceSum) throw new Error('the page download differs from the source');

    rmSync(remote, { force: true });
    // The client's own start, login and end, which the page's open tab does not pay per transfer.
    ssh_connect.push(opensshSftp('pwd'));
    ssh_up.push(opensshSftp(`put ${source} ${remote}`));
    const sshCopy = join(scratch, 'payload.bin');
    ssh_down.push(opensshSftp(`get ${remote} ${sshCopy}`));
    if (statSync(sshCopy).size !== sizeMiB * 1048576) throw new Error('sftp get is short');
    rmSync(sshCopy, { force: true });
  }

  const line = (label, pageMs, sshMs) =>
    console.log(
      `${label}: page ${median(pageMs).toFixed(0)} ms (${mbps(median(pageMs))} MB/s), ` +
        `OpenSSH sftp ${median(sshMs).toFixed(0)} ms (${mbps(median(sshMs))} MB/s), ` +
        `page/OpenSSH throughput ${(median(sshMs) / median(pageMs)).toFixed(2)}`,
    );
  console.log(`${sizeMiB} MiB, median of ${runs} runs`);
  line('upload  ', page_up, ssh_up);
  line('download', page_down, ssh_down);
  console.log(`OpenSSH sftp start, login and end alone (in its figures above): ${median(ssh_connect).toFixed(0)} ms`);
  console.log(`runs (ms): page up ${page_up.map(Math.round)}, sftp up ${ssh_up.map(Math.round)}, page down ${page_down.map(Math.round)}, sftp down ${ssh_down.map(Math.round)}`);
} finally {
  await browser.close();
  await app.stop();
  await sshd.stop();
  rmSync(home, { recursive: true, force: true });
  rmSync(scratch, { recursive: true, force: true });
}
