// Browser-mode bridge throughput: invoke round trips per second and MB/s of 4 KiB events
// delivered to the page, in Chromium. The reference is the same WebSocket carrying frames the
// bridge refuses at once (transport and parsing without a command).
//
//   node bench/bridge_bench.mjs [build-dir]
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { launchBrowser, scratchHome, startServer } from '../tests/e2e/support/app.mjs';

const buildDir = resolve(process.argv[2] ?? 'build');
const BIN = `${buildDir}/bench/bridge_bench_server`;
const ROUND_TRIPS = 3000;
const EVENTS = 25600; // 100 MiB of 4 KiB events
const EVENT_BYTES = 4096;

const home = scratchHome('tidecrest-bench-');
const app = await startServer({ home, bin: BIN });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(app.url);
  await page.waitForFunction(() => document.title === 'Tidecrest 1.0.7.1');

  const rt = await page.evaluate(async (n) => {
    const b = window.__TIDECREST__;
    for (let i = 0; i < 200; i++) await b.invoke('app_build_version');
    let t = performance.now();
    for (let i = 0; i < n; i++) await b.invoke('app_build_version');
    const bridgeMs = performance.now() - t;

    const address = new URL(`/bridge?token=${sessionStorage.getItem('tidecrest-token')}`, location.href);
    const ws = new WebSocket(address.href.replace('http', 'ws'));
    await new Promise((r) => (ws.onopen = r));
    let next;
    ws.onmessage = () => next();
    const once = () => new Promise((r) => { next = r; ws.send('{"id":1}'); });
    for (let i = 0; i < 200; i++) await once();
    t = performance.now();
    for (let i = 0; i < n; i++) await once();
    const rawMs = performance.now() - t;
    ws.close();
    return { bridgeMs, rawMs };
  }, ROUND_TRIPS);

  const ev = await page.evaluate(async ({ count, bytes }) => {
    const b = window.__TIDECREST__;
    let received = 0;
    let chars = 0;
    let first = 0;
    let last = 0;
    const done = new Promise((resolveDone) => {
      b.listen('bench-event', (e) => {
        if (!first) first = performance.now();
        received++;
        chars += e.payload.data.length;
        last = performance.now();
        if (received === count) resolveDone();
      });
    });
    const t0 = performance.now();
    await b.invoke('bench_emit_events', { count, bytes });
    await done;
    return { received, chars, ms: last - t0 };
  }, { count: EVENTS, bytes: EVENT_BYTES });

  const perSec = (n, ms) => Math.round((n / ms) * 1000);
  console.log('browser mode, Chromium');
  console.log(`  invoke round trips: ${perSec(ROUND_TRIPS, rt.bridgeMs)}/s (${(rt.bridgeMs / ROUND_TRIPS).toFixed(3)} ms each)`);
  console.log(`  reference, refused frame on the same socket: ${perSec(ROUND_TRIPS, rt.rawMs)}/s (${(rt.rawMs / ROUND_TRIPS).toFixed(3)} ms each)`);
  console.log(`  events: ${ev.received} x ${EVENT_BYTES} B in ${ev.ms.toFixed(0)} ms = ${(ev.chars / 1e6 / (ev.ms / 1000)).toFixed(1)} MB/s`);
} finally {
  await browser.close();
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
