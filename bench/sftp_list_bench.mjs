// A remote folder of 10,000 files listed and drawn in the file browser's remote pane, beside the
// "sftp_list" command alone (the listing part of it), in Chromium against the test sshd.
// Needs root (the test sshd does).
//
//   node bench/sftp_list_bench.mjs [build-dir]
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser, startServer } from '../tests/e2e/support/app.mjs';

const build = resolve(process.argv[2] ?? 'build');
process.env.SSHD_FIXTURE_BIN ??= join(build, 'tests/support/sshd-fixture');
const { startSshd } = await import('../tests/e2e/support/sshd.mjs');

const FILES = 10000;
const RUNS = 5;

const sshd = await startSshd();
const folder = join(sshd.home, 'many');
mkdirSync(folder);
for (let i = 0; i < FILES; i++) writeFileSync(join(folder, `file-${String(i).padStart(5, '0')}.txt`), 'x'.repeat(i % 97));

const app = await startServer({ bin: join(build, 'tidecrest') });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(app.url);
  await page.waitForSelector('#server-tree .tree-group-header');
  const runs = await page.evaluate(
    async ({ sshd, folder, runs }) => {
      const b = window.__TIDECREST__;
      const { openSftpTab } = await import('/files/sftp-tab.js');
      const { sftpNavigate } = await import('/files/browser-view.js');
      const server = await b.invoke('db_add_server', {
        server: { name: 'bench', host: 'LOCALHOST', port: sshd.port, user: sshd.user, auth_type: 'password', password: sshd.password },
      });
      await openSftpTab(server);
      const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      let blocked = 0;
      let longest = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          blocked += e.duration;
          longest = Math.max(longest, e.duration);
        }
      }).observe({ type: 'longtask' });
      const out = [];
      for (let i = 0; i < runs; i++) {
        await sftpNavigate(server.id, '/');
        await painted();
        await new Promise((r) => setTimeout(r, 50));
        blocked = 0;
        let t = performance.now();
        const entries = await b.invoke('sftp_list', { id: server.id, path: folder });
        const command = performance.now() - t;
        await new Promise((r) => setTimeout(r, 50));
        const commandBlocked = blocked;
        await painted();
        blocked = 0;
        longest = 0;
        t = performance.now();
        await sftpNavigate(server.id, folder);
        await painted();
        const drawn = performance.now() - t;
        // Long tasks are reported after they end: give the observer its turn.
        await new Promise((r) => setTimeout(r, 50));
        const rows = document.querySelectorAll('.sftp-container.active [data-role="remote-file-list"] .sftp-file-row').length;
        out.push({ command, commandBlocked, drawn, blocked, longest, rows, listed: entries.length });
      }
      return out;
    },
    { sshd: { port: sshd.port, user: sshd.user, password: sshd.password }, folder, runs: RUNS },
  );
  const median = (k) => runs.map((r) => r[k]).sort((a, b) => a - b)[Math.floor(runs.length / 2)];
  console.log(`remote folder of ${runs[0].listed} files in the file browser, median of ${RUNS}`);
  console.log(`  reference, "sftp_list" alone: ${median('command').toFixed(0)} ms (main thread blocked ${median('commandBlocked').toFixed(0)} ms)`);
  console.log(`  listed and drawn (${runs[0].rows} rows), to the next painted frame: ${median('drawn').toFixed(0)} ms`);
  console.log(`  main thread blocked by long tasks meanwhile: ${median('blocked').toFixed(0)} ms (longest ${median('longest').toFixed(0)} ms)`);
} finally {
  await browser.close();
  await app.stop();
  await sshd.stop();
  rmSync(app.home, { recursive: true, force: true });
}
