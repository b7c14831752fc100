// Thirty terminal tabs, twenty-nine of them hidden, every one receiving output: the page's memory
// and main-thread time per second while hidden tabs buffer their output, beside the same with
// every tab written directly (the views all marked shown but kept out of sight with an inline
// style, so the page writes into each terminal as it would into a shown one).
//
//   node bench/hidden_tabs_bench.mjs [build-dir]
import { resolve } from 'node:path';
import { rmSync } from 'node:fs';
import { launchBrowser, startServer, waitFor } from '../tests/e2e/support/app.mjs';
import { expandGroup, waitForTerminalText } from '../tests/e2e/support/page.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const TABS = 30;
const MEASURE_MS = 5000;
// About 90 KB a second per tab.
const COMMAND = 'while :; do seq 1 2000; sleep 0.1; done\n';

const app = await startServer({ bin });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(app.url);
  await page.waitForSelector('.tree-group-header[data-group-id="1"]');
  await expandGroup(page, 1);
  for (let i = 1; i <= TABS; i++) {
    await page.click('.tree-item:has-text("localhost")');
    await page.click('#conn-btn-terminal');
    await waitFor(async () => (await page.locator('.tab[data-session-id]').count()) === i, `tab ${i}`);
    await waitForTerminalText(page, /[#$]\s*$/m, `the prompt of tab ${i}`);
  }
  for (let i = 1; i <= TABS; i++) {
    await page.click(`.tab[data-session-id="${i}"]`);
    await page.keyboard.type(COMMAND);
  }

  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const measure = async () => {
    await new Promise((r) => setTimeout(r, 1000));
    const task0 = await metric('TaskDuration');
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, MEASURE_MS));
    const busy = ((await metric('TaskDuration')) - task0) / ((Date.now() - t0) / 1000);
    await cdp.send('HeapProfiler.collectGarbage');
    const heap = await metric('JSHeapUsedSize');
    return { busyMsPerS: busy * 1000, heapMB: heap / 1048576 };
  };

  const buffered = await measure();
  await page.evaluate(() => {
    for (const view of document.querySelectorAll('.xterm-instance:not(.active)')) {
      view.style.display = 'none';
      view.classList.add('active');
    }
  });
  const direct = await measure();
  const line = (what, r) => `  ${what}: main thread ${r.busyMsPerS.toFixed(0)} ms/s, JS heap ${r.heapMB.toFixed(1)} MB`;
  console.log(`${TABS} terminal tabs receiving output, ${TABS - 1} hidden`);
  console.log(line('hidden tabs buffer', buffered));
  console.log(line('every tab written directly', direct));
} finally {
  await browser.close();
  await app.stop();
  rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}
