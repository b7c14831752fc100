// The real desktop window under a private X server: it opens, the page runs and sets the title
// through the bridge, and the window's file chooser answers the page.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BIN, isolatedEnv, launchBrowser, runToExit, scratchHome, startServer, waitFor } from './support/app.mjs';
import { HEIGHT, WIDTH, pause, pointer } from './support/desktop-pointer.mjs';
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

// A home whose catalogue file is random bytes.
function homeWithJunkCatalogue(junk) {
  const home = scratchHome();
  const dir = join(home, '.local/share/io.tidecrest.Tidecrest');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'servers.db'), junk);
  return { home, dir };
}

// Where the damaged-catalogue page draws its "새 카탈로그로 시작" button, measured on the same page
// in headless Chromium at the window's size.
async function freshButtonSpot() {
  const { home } = homeWithJunkCatalogue(randomBytes(4096));
  const app = await startServer({ home });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: WIDTH, height: HEIGHT });
    await page.goto(app.url);
    const box = await page.locator('#catalogue-broken:not(.hidden) #btn-catalogue-fresh').boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  } finally {
    await browser.close();
    await app.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

test('a catalogue file of random bytes: the window opens on the damaged-catalogue page, which starts a new one', async () => {
  const spot = await freshButtonSpot();
  const junk = randomBytes(16384);
  const { home, dir } = homeWithJunkCatalogue(junk);
  const app = spawn(BIN, [], { env: desktopEnv(home), stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  app.stderr.on('data', (d) => (stderr += d));
  const screen = pointer(x.display);
  try {
    await waitFor(() => findWindows(x.display, '^Tidecrest 1\\.0\\.7\\.1$').then((w) => w.length), 'the window', 40000)
      .catch((e) => {
        throw new Error(`${e.message}; stderr: ${stderr}`);
      });
    assert.match(stderr, /not a database/);
    await screen.waitDrawn(screen.around(spot), 'the damaged-catalogue page');
    assert.ok(readFileSync(join(dir, 'servers.db')).equals(junk), 'the file is left as it was');
    await screen.clickAt(spot);
    const moved = await waitFor(() => readdirSync(dir).find((f) => /^servers\.db\.broken-/.test(f)), 'the file moved aside', 20000);
    assert.ok(readFileSync(join(dir, moved)).equals(junk));
  } catch (e) {
    await screen.saveScreen('desktop-broken-catalogue.png');
    throw e;
  } finally {
    app.kill('SIGTERM');
    await new Promise((r) => (app.exitCode === null ? app.once('exit', r) : r()));
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

// Where the server dialog draws what the chooser test clicks, measured on the same page in
// headless Chromium at the window's size.
async function serverDialogSpots() {
  const app = await startServer();
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: WIDTH, height: HEIGHT });
    await page.goto(app.url);
    const centre = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    await page.waitForSelector('#btn-add-server');
    const spots = { add: await centre('#btn-add-server') };
    await page.click('#btn-add-server');
    await page.waitForSelector('#field-name');
    for (const [name, selector] of [['name', '#field-name'], ['host', '#field-host'], ['user', '#field-user']]) {
      spots[name] = await centre(selector);
    }
    spots.keyAuth = await centre('input[name="auth_type"][value="key"]');
    await page.check('input[name="auth_type"][value="key"]');
    spots.browse = await centre('#btn-browse-key');
    spots.save = await centre('#btn-modal-save');
    return spots;
  } finally {
    await browser.close();
    await app.stop();
    rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

test('the window\'s file chooser opens with the page\'s title and its choice reaches the page', async () => {
  const spots = await serverDialogSpots();
  const home = scratchHome();
  const key = join(home, 'chosen_ed25519');
  writeFileSync(key, 'not really a key\n');
  const app = spawn(BIN, [], { env: desktopEnv(home), stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  app.stderr.on('data', (d) => (stderr += d));
  const screen = pointer(x.display);
  try {
    await waitFor(() => findWindows(x.display, '^Tidecrest 1\\.0\\.7\\.1$').then((w) => w.length), 'the window', 40000)
      .catch((e) => {
        throw new Error(`${e.message}; stderr: ${stderr}`);
      });
    await screen.waitDrawn(screen.around(spots.add), 'the tree\'s buttons');
    await screen.clickAt(spots.add);
    await screen.waitDrawn(screen.around(spots.save), 'the server dialog');
    for (const [spot, text] of [[spots.name, 'chosen'], [spots.host, '10.0.0.9'], [spots.user, 'ops']]) {
      await screen.clickAt(spot);
      await screen.xdo('type', '--delay', '20', text);
    }
    await screen.clickAt(spots.keyAuth);
    await screen.clickAt(spots.browse);
    const [chooser] = await waitFor(() => findWindows(x.display, '^SSH 키 파일 선택$').then((w) => w.length && w),
      'the chooser titled as the page asked', 20000);
    await screen.xdo('windowfocus', '--sync', chooser);
    await screen.xdo('key', 'ctrl+l');
    await screen.xdo('type', '--delay', '20', key);
    // The location field may take the first Return for its completion.
    await waitFor(async () => {
      await pause(500);
      await screen.xdo('key', 'Return');
      await pause(1000);
      return (await findWindows(x.display, '^SSH 키 파일 선택$')).length === 0;
    }, 'the chooser to close', 20000);
    await screen.clickAt(spots.save);
    const db = join(home, '.local/share/io.tidecrest.Tidecrest/servers.db');
    const stored = await waitFor(() => {
      const r = runSqlite(db, "SELECT auth_type || ' ' || key_path FROM servers WHERE name = 'chosen'");
      return r;
    }, 'the server saved with the chosen key', 20000);
    assert.equal(stored, `key ${key}`);
  } catch (e) {
    await screen.saveScreen('desktop-file-chooser.png');
    throw new Error(`${e.message}; stderr: ${stderr}`);
  } finally {
    app.kill('SIGTERM');
    await new Promise((r) => (app.exitCode === null ? app.once('exit', r) : r()));
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

// One value from the catalogue file, or '' while there is none.
function runSqlite(db, sql) {
  try {
    return execFileSync('sqlite3', [db, sql], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}
