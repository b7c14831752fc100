// Terminal output in the page: `cat` of 20 MB of text in a terminal tab, from the command to the
// last byte written into xterm.js, beside xterm.js alone writing the same bytes (in 64 KiB
// pieces, all at once) in the same Chromium, in a view of the same size. One round of each
// first, untimed, so that both run warm; then the median of seven.
//
// Chromium is driven over a bare DevTools pipe (bench/cdp_pipe.mjs), not Playwright: Playwright
// has Chromium copy every WebSocket frame to it, which would be measured as the page's work.
//
//   node bench/terminal_output_bench.mjs [build-dir]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startServer } from '../tests/e2e/support/app.mjs';
import { launchPipeBrowser } from './cdp_pipe.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const LINES = 2_000_000; // 10 characters a line
const ROUNDS = 7;
const dir = mkdtempSync(join(tmpdir(), 'tidecrest-bench-'));
const file = join(dir, 'out.txt');
const lines = [];
for (let i = 1; i <= LINES; i++) lines.push(`${String(i).padStart(9, '0')}\n`);
writeFileSync(file, lines.join(''));

// xterm.js alone: the same lines with the terminal's CR before each LF, in a terminal set up as
// the tab's is (font, Unicode 11 widths) in a view of its size. A terminal set up otherwise
// would also make the page's compiled xterm.js code switch between the two kinds each round.
function writeAlone(n) {
  const view = document.querySelector('.xterm-instance.active');
  const box = document.createElement('div');
  box.style.cssText = `position:fixed;left:0;top:0;width:${view.clientWidth}px;height:${view.clientHeight}px;z-index:5`;
  document.body.appendChild(box);
  const rows = getComputedStyle(view.querySelector('.xterm-rows'));
  const term = new window.Terminal({
    allowProposedApi: true,
    allowTransparency: true,
    lineHeight: 1.3,
    scrollback: 1000,
    fontFamily: rows.fontFamily,
    fontSize: parseFloat(rows.fontSize),
  });
  const fit = new window.FitAddon.FitAddon();
  term.loadAddon(fit);
  term.loadAddon(new window.Unicode11Addon.Unicode11Addon());
  term.unicode.activeVersion = '11';
  term.open(box);
  fit.fit();
  // Made once and kept: building it leaves garbage that would be collected inside later rounds.
  if (!window.__aloneText) {
    const parts = [];
    for (let i = 1; i <= n; i++) parts.push(`${String(i).padStart(9, '0')}\r\n`);
    window.__aloneText = parts.join('');
  }
  const text = window.__aloneText;
  const t = performance.now();
  return new Promise((done) => {
    for (let i = 0; i < text.length; i += 65536) {
      const last = i + 65536 >= text.length;
      term.write(text.slice(i, i + 65536), last ? done : undefined);
    }
  }).then(() => {
    const ms = performance.now() - t;
    term.dispose();
    box.remove();
    return ms;
  });
}

const app = await startServer({ bin });
const browser = await launchPipeBrowser({ width: 1200, height: 800 });
const { page } = browser;
try {
  await page.send('Page.navigate', { url: app.url });
  await page.waitFor(() => !!document.querySelector('.tree-group-header[data-group-id="1"]') && !!window.Terminal, null, 'the page');
  // Notes the time each write into any terminal is done, and the end of what was written.
  await page.evaluate(() => {
    window.__written = { tail: '', at: 0 };
    const write = window.Terminal.prototype.write;
    window.Terminal.prototype.write = function (data, cb) {
      const w = window.__written;
      return write.call(this, data, () => {
        const text = typeof data === 'string' ? data : new TextDecoder().decode(data.subarray(-100));
        w.tail = (w.tail + text).slice(-100);
        w.at = performance.now();
        cb?.();
      });
    };
    const group = document.querySelector('.tree-group:has(> .tree-group-header[data-group-id="1"])');
    if (group.classList.contains('collapsed')) group.querySelector('.tree-group-header').click();
    [...document.querySelectorAll('.tree-item')].find((e) => e.textContent.includes('localhost')).click();
  });
  await page.waitFor(() => document.querySelector('#conn-btn-terminal')?.offsetParent != null, null, 'the connection dialog');
  await page.evaluate(() => document.querySelector('#conn-btn-terminal').click());
  await page.waitFor(() => {
    const rows = document.querySelector('.xterm-instance.active .xterm-rows');
    return rows && /[#$]\s*$/m.test([...rows.children].map((r) => r.textContent).join('\n'));
  }, null, 'the shell prompt');
  await page.evaluate(() => document.querySelector('.xterm-instance.active textarea').focus());

  const results = { app: [], alone: [] };
  for (let round = 0; round <= ROUNDS; round++) {
    const t0 = await page.evaluate(() => performance.now());
    // The shell works out the end mark, so the echoed command line does not end the wait.
    await page.typeLine(`cat ${file}; echo BENCH-$((${round}+1))-END`);
    await page.waitFor((r) => window.__written.tail.includes(`BENCH-${r + 1}-END`), round, 'the end of the output', 300000);
    const appMs = (await page.evaluate(() => window.__written.at)) - t0;
    const aloneMs = await page.evaluate(writeAlone, LINES);
    if (round === 0) continue;
    results.app.push(appMs);
    results.alone.push(aloneMs);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const a = median(results.app);
  const r = median(results.alone);
  const list = (xs) => xs.map((x) => x.toFixed(0)).join(', ');
  // The machine's speed drifts between rounds; each round's two figures are taken back to back,
  // so the median of the rounds' own ratios is the steadier comparison.
  const paired = median(results.app.map((x, i) => x / results.alone[i]));
  console.log(`terminal output, 20 MB of text, median of ${ROUNDS} after a warm-up round`);
  console.log(`  cat in a terminal tab: ${a.toFixed(0)} ms (${(20 / (a / 1000)).toFixed(1)} MB/s)   [${list(results.app)}]`);
  console.log(`  reference, xterm.js alone: ${r.toFixed(0)} ms (${(20 / (r / 1000)).toFixed(1)} MB/s)   [${list(results.alone)}]`);
  console.log(`  ratio of the medians: ${(a / r).toFixed(2)}; median of each round's ratio: ${paired.toFixed(2)} (target at most 1.25)`);
} finally {
  await browser.close();
  await app.stop();
  rmSync(app.home, { recursive: true, force: true });
  rmSync(dir, { recursive: true, force: true });
}
