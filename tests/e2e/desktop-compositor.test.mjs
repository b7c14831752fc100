// The translucent window as a user sees it: every redraw paints the window afresh, so under a
// compositing manager opening and closing dialogs and moving over rows leave the look as it was (a
// window that painted over what it painted before would grow darker with each of them), and
// without one a dialog closed over an empty terminal leaves nothing of itself behind.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BIN, isolatedEnv, scratchHome, waitFor } from './support/app.mjs';
import { measureSpots, pause, pointer } from './support/desktop-pointer.mjs';
import { encodePng } from './support/screenshot.mjs';
import { findWindows, startXvfb } from './support/xvfb.mjs';

const hasCompositor = spawnSync('sh', ['-c', 'command -v xcompmgr'], { stdio: 'ignore' }).status === 0;

// Parts of the dashboard far from the dialogs and the tree, where the page is translucent.
const REGIONS = [
  { x: 420, y: 560, w: 300, h: 120 },
  { x: 820, y: 120, w: 300, h: 80 },
];
// Where the pointer rests while the screen is taken: over nothing that marks a hover.
const REST = { x: 1150, y: 760 };

// How far the region's pixels are from the same region of `before`: the largest difference of a
// channel, and the mean over all channels.
function difference(before, after, { x, y, w, h }) {
  let max = 0;
  let sum = 0;
  for (let j = y; j < y + h; j++) {
    for (let i = x; i < x + w; i++) {
      const o = (j * before.width + i) * 4;
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(before.rgba[o + c] - after.rgba[o + c]);
        max = Math.max(max, d);
        sum += d;
      }
    }
  }
  return { max, mean: sum / (w * h * 3) };
}

let x;
let compositor;
let spots;
before(async () => {
  x = await startXvfb();
  if (hasCompositor) compositor = spawn('xcompmgr', [], { env: { ...process.env, DISPLAY: x.display }, stdio: 'ignore' });
  spots = await measureSpots();
});
after(async () => {
  if (compositor?.exitCode === null) {
    compositor.kill('SIGTERM');
    await new Promise((r) => compositor.once('exit', r));
  }
  await x?.stop();
});

// Runs the window on `display` until `body` ends.
async function withWindow(display, body) {
  const home = scratchHome();
  const app = spawn(BIN, [], {
    env: isolatedEnv(home, { DISPLAY: display, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1' }),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  app.stderr.on('data', (d) => (stderr += d));
  try {
    await waitFor(() => findWindows(display, '^Tidecrest 1\\.0\\.7\\.1$').then((w) => w.length > 0), 'the window', 40000).catch((e) => {
      throw new Error(`${e.message}; stderr: ${stderr}`);
    });
    await body();
  } finally {
    app.kill('SIGTERM');
    await new Promise((r) => (app.exitCode === null ? app.once('exit', r) : r()));
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

function saveShots(name, before, after) {
  mkdirSync('test-results', { recursive: true });
  writeFileSync(join('test-results', `${name}-before.png`), encodePng(before));
  writeFileSync(join('test-results', `${name}-after.png`), encodePng(after));
}

test('ten dialogs and hovers leave the translucent window as it was', { skip: !hasCompositor && 'xcompmgr is not installed' }, async () => {
  const ui = pointer(x.display);
  await withWindow(x.display, async () => {
    await ui.waitDrawn(ui.around(spots.group), 'the tree');
    await ui.clickAt(spots.group);
    await ui.waitDrawn(ui.around(spots.server), 'the server in the tree');
    await ui.xdo('mousemove', String(REST.x), String(REST.y));
    await pause(1000);
    const before = await ui.screen();

    for (let i = 0; i < 10; i++) {
      // The server's connection dialog, closed by Escape; then the pointer over the rows.
      await ui.clickAt(spots.server);
      await ui.xdo('key', 'Escape');
      await pause(200);
      for (const spot of [spots.group, spots.server]) {
        await ui.xdo('mousemove', String(Math.round(spot.x)), String(Math.round(spot.y)));
        await pause(150);
      }
    }
    await ui.xdo('mousemove', String(REST.x), String(REST.y));
    await pause(1000);
    const after = await ui.screen();

    for (const region of REGIONS) {
      const { max, mean } = difference(before, after, region);
      if (max > 12 || mean > 2) saveShots('compositor', before, after);
      assert.ok(max <= 12 && mean <= 2, `region ${JSON.stringify(region)} changed: largest ${max}, mean ${mean.toFixed(2)}`);
    }
  });
});

test('without a compositor, an empty terminal shows nothing of a dialog closed over it', async () => {
  const plain = await startXvfb();
  const ui = pointer(plain.display);
  // Below the prompt, in the part of the terminal the connection dialog covers.
  const region = { x: 520, y: 380, w: 160, h: 60 };
  try {
    await withWindow(plain.display, async () => {
      await ui.openLocalShell(spots, 'no-compositor.png');
      await ui.xdo('mousemove', String(REST.x), String(REST.y));
      await pause(1000);
      const before = await ui.screen();
      await ui.clickAt(spots.server);
      await waitFor(async () => difference(before, await ui.screen(), region).max > 12, 'the dialog over the terminal', 20000);
      await ui.xdo('key', 'Escape');
      await ui.xdo('mousemove', String(REST.x), String(REST.y));
      await pause(1000);
      const after = await ui.screen();
      const { max, mean } = difference(before, after, region);
      if (max > 12 || mean > 2) saveShots('no-compositor', before, after);
      assert.ok(max <= 12 && mean <= 2, `the terminal kept a trace of the dialog: largest ${max}, mean ${mean.toFixed(2)}`);
    });
  } finally {
    await plain.stop();
  }
});

test('a dialog opened by a click on a row hides the host label the resting pointer keeps hovered', async () => {
  const ui = pointer(x.display);
  // The row's host is drawn just above the row by the style sheet while the row is hovered.
  const label = { x: Math.round(spots.server.x) - 90, y: Math.round(spots.server.y) - 30, w: 180, h: 16 };
  await withWindow(x.display, async () => {
    await ui.waitDrawn(ui.around(spots.group), 'the tree');
    await ui.clickAt(spots.group);
    await ui.waitDrawn(ui.around(spots.server), 'the server in the tree');
    await ui.xdo('mousemove', String(REST.x), String(REST.y));
    await pause(600);
    const away = await ui.screen();
    await ui.xdo('mousemove', String(Math.round(spots.server.x)), String(Math.round(spots.server.y)));
    await waitFor(async () => difference(away, await ui.screen(), label).max > 40, 'the host above the hovered row', 10000);

    // The click opens the connection dialog; the pointer stays where it was.
    await ui.xdo('click', '1');
    await pause(800);
    const resting = await ui.screen();
    await ui.xdo('mousemove', String(REST.x), String(REST.y));
    await pause(800);
    const moved = await ui.screen();
    await ui.xdo('key', 'Escape');
    const { max, mean } = difference(moved, resting, label);
    if (max > 12 || mean > 2) saveShots('host-under-dialog', moved, resting);
    assert.ok(max <= 12 && mean <= 2, `the host label showed under the dialog: largest ${max}, mean ${mean.toFixed(2)}`);
  });
});
