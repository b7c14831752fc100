// The window look chosen at start-up from the catalogue, seen in the real desktop window under a
// private X server. Xvfb has no compositor, so the translucent look shows black where the page is
// clear, and the opaque look shows #0e0e12 there.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BIN, isolatedEnv, scratchHome, waitFor } from './support/app.mjs';
import { findWindows, startXvfb } from './support/xvfb.mjs';
import { captureWindow } from './support/screenshot.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

// Starts the window with `stored` as the catalogue's "blur_enabled" (undefined: no row), and
// returns the colour at the middle of the dashboard once the page has set its title.
async function startupColour(stored) {
  const home = scratchHome();
  if (stored !== undefined) {
    const dir = join(home, '.local/share/io.tidecrest.Tidecrest');
    mkdirSync(dir, { recursive: true });
    execFileSync('sqlite3', [join(dir, 'servers.db'),
      "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '');" +
      `INSERT INTO app_settings VALUES ('blur_enabled', '${stored}');`]);
  }
  const app = spawn(BIN, [], {
    env: isolatedEnv(home, { DISPLAY: x.display, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1' }),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  app.stderr.on('data', (d) => (stderr += d));
  try {
    const [id] = await waitFor(() => {
      if (app.exitCode !== null) throw new Error(`the program ended (${app.exitCode}) before its window`);
      return findWindows(x.display, '^Tidecrest 1\\.0\\.7\\.1$').then((w) => w.length && w);
    }, 'the window', 40000).catch((e) => {
      throw new Error(`${e.message}; stderr: ${stderr}; ${x.state()}`);
    });
    // The title comes from the page's script; give its first paint a moment to reach the screen.
    let shot;
    await waitFor(async () => {
      shot = await captureWindow(x.display, id);
      return shot.width === 1200;
    }, 'a dump of the window');
    await new Promise((r) => setTimeout(r, 500));
    shot = await captureWindow(x.display, id);
    const at = (600 * shot.width + 700) * 4;
    return [...shot.rgba.subarray(at, at + 3)];
  } finally {
    app.kill('SIGTERM');
    await new Promise((r) => (app.exitCode === null ? app.once('exit', r) : r()));
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

const brightness = ([r, g, b]) => r + g + b;

test('a stored "0" starts the window opaque; no row, "1" or other text start it translucent', async () => {
  const opaque = await startupColour('0');
  // #0e0e12 under the page's own thin tint.
  assert.ok(opaque[2] > opaque[0] && brightness(opaque) >= 30, `opaque look shows ${opaque}`);
  for (const stored of [undefined, '1', 'yes']) {
    const translucent = await startupColour(stored);
    assert.ok(brightness(translucent) + 20 < brightness(opaque),
      `stored ${stored}: ${translucent} should be darker than the opaque ${opaque}`);
  }
});
