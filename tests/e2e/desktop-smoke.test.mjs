// The real desktop window under a private X server: it opens, the page runs and sets the title
// through the bridge.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BIN, isolatedEnv, runToExit, scratchHome, waitFor } from './support/app.mjs';
import { findWindows, startXvfb, windowGeometry } from './support/xvfb.mjs';
import { captureWindow, distinctColours, encodePng } from './support/screenshot.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

function desktopEnv(home) {
  return isolatedEnv(home, { DISPLAY: x.display, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1' });
}

test('the window opens, its title comes from the page, and it shows the tree', async () => {
  const home = scratchHome();
  const app = spawn(BIN, [], { env: desktopEnv(home), stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  app.stderr.on('data', (d) => (stderr += d));
  try {
    const [id] = await waitFor(() => findWindows(x.display, '^Tidecrest 1\\.0\\.7\\.1$').then((w) => w.length && w),
      'the window title "Tidecrest 1.0.7.1"', 40000).catch((e) => {
      throw new Error(`${e.message}; stderr: ${stderr}`);
    });
    const g = await windowGeometry(x.display, id);
    assert.equal(Number(g.WIDTH), 1200);
    assert.equal(Number(g.HEIGHT), 800);

    // The tree is drawn once the catalogue has loaded: the sidebar carries the "Local" group and
    // the "(미분류)" node in text, so its top holds many colours (an empty sidebar holds one).
    const image = await waitFor(async () => {
      const shot = await captureWindow(x.display, id);
      return distinctColours(shot, { x: 0, y: 40, w: 230, h: 80 }) > 8 && shot;
    }, 'the tree to be drawn', 20000);
    mkdirSync('test-results', { recursive: true });
    writeFileSync('test-results/desktop-window.png', encodePng(image));
  } finally {
    app.kill('SIGTERM');
    await new Promise((r) => (app.exitCode === null ? app.once('exit', r) : r()));
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

test('a failing set-up leaves no window and exits with the error', async () => {
  const home = scratchHome();
  mkdirSync(join(home, '.local/share'), { recursive: true });
  writeFileSync(join(home, '.local/share/io.tidecrest.Tidecrest'), 'not a folder');
  const r = await runToExit([], desktopEnv(home));
  assert.notEqual(r.code, 0);
  assert.match(r.stderr, /data folder/);
  assert.deepEqual(await findWindows(x.display, 'Tidecrest'), []);
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});
