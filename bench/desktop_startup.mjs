// Desktop start-up under a private X server: time from process start until the window title
// shows the version (the page has run and its first invoke has been answered), beside the time
// until the window itself appears (our start-up before WebKit's processes get to work); and the
// memory of our process and WebKit's processes once the page has loaded.
//
//   node bench/desktop_startup.mjs [build-dir] [runs]
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { isolatedEnv, scratchHome } from '../tests/e2e/support/app.mjs';
import { findWindows, startXvfb } from '../tests/e2e/support/xvfb.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const runs = Number(process.argv[3] ?? 5);

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function memoryKiB(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(text.match(/^Rss:\s+(\d+)/m)[1]);
      pss += Number(text.match(/^Pss:\s+(\d+)/m)[1]);
    } catch {
      // gone
    }
  }
  return { rss, pss };
}

const x = await startXvfb();
const results = [];
try {
  for (let i = 0; i < runs; i++) {
    const home = scratchHome('tidecrest-bench-');
    const env = isolatedEnv(home, { DISPLAY: x.display, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1' });
    const t0 = performance.now();
    const app = spawn(bin, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    let shown = 0;
    let titled = 0;
    while (!titled && performance.now() - t0 < 30000) {
      if (!shown && (await findWindows(x.display, '^Tidecrest 1\\.0\\.7$')).length) shown = performance.now() - t0;
      if ((await findWindows(x.display, '^Tidecrest 1\\.0\\.7\\.1$')).length) titled = performance.now() - t0;
    }
    await new Promise((r) => setTimeout(r, 3000));
    const mem = memoryKiB(descendants(app.pid));
    results.push({ shown: shown || titled, titled, ...mem, processes: descendants(app.pid).length });
    if (app.exitCode === null) {
      const exited = new Promise((r) => app.once('exit', r));
      app.kill('SIGTERM');
      await exited;
    }
    rmSync(home, { recursive: true, force: true });
  }
} finally {
  await x.stop();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`desktop start-up, median of ${runs} runs`);
console.log(`  page answered (title set through the bridge): ${median(results.map((r) => r.titled)).toFixed(0)} ms`);
console.log(`  reference, window shown: ${median(results.map((r) => r.shown)).toFixed(0)} ms`);
console.log(`  memory after load (median, ${results[0].processes} processes): RSS ${(median(results.map((r) => r.rss)) / 1024).toFixed(0)} MiB, PSS ${(median(results.map((r) => r.pss)) / 1024).toFixed(0)} MiB`);
