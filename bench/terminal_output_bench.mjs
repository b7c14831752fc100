// Terminal output in the page: `cat` of 20 MB of text in a terminal tab, from the command to the
// last byte written into xterm.js, beside xterm.js alone writing the same bytes (in 64 KiB
// pieces, as they would arrive) in the same Chromium, in a view of the same size.
//
//   node bench/terminal_output_bench.mjs [build-dir]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchBrowser, startServer, waitFor } from '../tests/e2e/support/app.mjs';
import { expandGroup, waitForTerminalText } from '../tests/e2e/support/page.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const LINES = 2_000_000; // 10 characters a line
const dir = mkdtempSync(join(tmpdir(), 'tidecrest-bench-'));
const file = join(dir, 'out.txt');
const lines = [];
for (let i = 1; i <= LINES; i++) lines.push(`${String(i).padStart(9, '0')}\n`);
writeFileSync(file, lines.join(''));

const app = await startServer({ bin });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(app.url);
  await page.evaluate(() => {
    window.__written = { tail: '', at: 0 };
    const write = window.Terminal.prototype.write;
    window.Terminal.prototype.write = function (data, cb) {
      const w = window.__written;
      return write.call(this, data, () => {
        if (typeof data === 'string') {
          w.tail = (w.tail + data).slice(-100);
          w.at = performance.now();
        }
        cb?.();
      });
    };
  });
  await page.waitForSelector('.tree-group-header[data-group-id="1"]');
  await expandGroup(page, 1);
  await page.click('.tree-item:has-text("localhost")');
  await page.click('#conn-btn-terminal');
  await waitForTerminalText(page, /[#$]\s*$/m, 'the shell prompt');

  const results = { app: [], alone: [] };
  for (let run = 0; run < 3; run++) {
    const t0 = await page.evaluate(() => performance.now());
    await page.keyboard.type(`cat ${file}; echo BENCH-$((${run}+1))-END\n`);
    await waitFor(() => page.evaluate((r) => window.__written.tail.includes(`BENCH-${r + 1}-END`), run), 'the end', 300000);
    results.app.push((await page.evaluate(() => window.__written.at)) - t0);

    results.alone.push(await page.evaluate(async (n) => {
      const view = document.querySelector('.xterm-instance.active');
      const box = document.createElement('div');
      box.style.cssText = `position:fixed;left:0;top:0;width:${view.clientWidth}px;height:${view.clientHeight}px;z-index:5`;
      document.body.appendChild(box);
      const term = new window.Terminal({ allowProposedApi: true, allowTransparency: true, lineHeight: 1.3, scrollback: 1000 });
      const fit = new window.FitAddon.FitAddon();
      term.loadAddon(fit);
      term.open(box);
      fit.fit();
      const parts = [];
      for (let i = 1; i <= n; i++) parts.push(`${String(i).padStart(9, '0')}\r\n`);
      const text = parts.join('');
      const t = performance.now();
      await new Promise((done) => {
        for (let i = 0; i < text.length; i += 65536) {
          const last = i + 65536 >= text.length;
          term.write(text.slice(i, i + 65536), last ? done : undefined);
        }
      });
      const ms = performance.now() - t;
      term.dispose();
      box.remove();
      return ms;
    }, LINES));
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const a = median(results.app);
  const r = median(results.alone);
  console.log('terminal output, 20 MB of text, median of 3');
  console.log(`  cat in a terminal tab: ${a.toFixed(0)} ms (${(20 / (a / 1000)).toFixed(1)} MB/s)`);
  console.log(`  reference, xterm.js alone: ${r.toFixed(0)} ms (${(20 / (r / 1000)).toFixed(1)} MB/s)`);
  console.log(`  ratio: ${(a / r).toFixed(2)} (target at most 1.25)`);
} finally {
  await browser.close();
  await app.stop();
  rmSync(app.home, { recursive: true, force: true });
  rmSync(dir, { recursive: true, force: true });
}
