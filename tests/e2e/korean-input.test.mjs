// Korean typed through a real input method (ibus-hangul) into a local shell tab arrives exactly
// once, byte for byte: in the desktop window and in Chromium against browser mode. Keys go in
// with `xdotool key`, through the X input method as a keyboard's would; a recorder in raw mode
// in the shell keeps every byte the terminal sends.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';
import { BIN, CHROMIUM, isolatedEnv, launchBrowser, scratchHome, startServer, waitFor } from './support/app.mjs';
import { expandGroup } from './support/page.mjs';
import { findWindows, startXvfb } from './support/xvfb.mjs';
import { decodeXwd, distinctColours, encodePng } from './support/screenshot.mjs';
import { startInputMethod } from './support/input-method.mjs';

const run = promisify(execFile);
const RECORDER = new URL('./support/byte-recorder.mjs', import.meta.url).pathname;
const WIDTH = 1200;
const HEIGHT = 800;

const H = 'shift+space'; // ibus-hangul's switch between Latin and Hangul
const keys = (text) => text.split(' ');
// Each case: the keys pressed and what the shell must receive. Keys name X key symbols.
const CASES = [
  ['한글', [H, ...keys('g k s r m f Return'), H], '한글\r'],
  ['안녕하세요', [H, ...keys('d k s s u d g k t p d y Return'), H], '안녕하세요\r'],
  ['Backspace inside a syllable', [H, ...keys('g k s r m BackSpace f Return'), H], '한ㄱㄹ\r'],
  ['Backspace twice', [H, ...keys('g k s BackSpace BackSpace r m f Return'), H], 'ㅎ글\r'],
  ['Backspace past a syllable', [H, ...keys('g k s r m f BackSpace BackSpace BackSpace BackSpace Return'), H], '한\x7f\r'],
  ['"한 글 "', [H, ...keys('g k s space r m f space Return'), H], '한 글 \r'],
  ['"한 글 안녕 "', [H, ...keys('g k s space r m f space d k s s u d space'), H, 'Return'], '한 글 안녕 \r'],
  ['"echo 안녕하세요 한글 x"',
    [...keys('e c h o space'), H, ...keys('d k s s u d g k t p d y space g k s r m f'), H, ...keys('space x Return')],
    'echo 안녕하세요 한글 x\r'],
];

let x;
let ime;
let imeHome;
let spots; // where the tree's "Local" group, its "localhost" and the terminal button are drawn

before(async () => {
  x = await startXvfb();
  imeHome = scratchHome('tidecrest-ime-');
  ime = await startInputMethod(x.display, imeHome);
  spots = await measureSpots();
});
after(async () => {
  await ime?.stop();
  await x?.stop();
  if (imeHome) rmSync(imeHome, { recursive: true, force: true });
});

const xdo = (...args) => run('xdotool', args, { env: { ...process.env, DISPLAY: x.display } });
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const clickAt = async ({ x: px, y: py }) => {
  await xdo('mousemove', String(Math.round(px)), String(Math.round(py)), 'click', '1');
  await pause(400);
};

const LOCAL_GROUP = '.tree-group-header[data-group-id="1"]';
const LOCALHOST = '.tree-item:has-text("localhost")';
const TERMINAL_BUTTON = '#conn-btn-terminal';

// The desktop window is driven by pointer, so the spots are taken from the same page at the
// window's size in headless Chromium.
async function measureSpots() {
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
    await page.waitForSelector(LOCAL_GROUP);
    const group = await centre(LOCAL_GROUP);
    await expandGroup(page, 1);
    const server = await centre(LOCALHOST);
    await page.click(LOCALHOST);
    const button = await centre(TERMINAL_BUTTON);
    await page.click(TERMINAL_BUTTON);
    await page.waitForSelector('.xterm-instance.active .xterm-rows');
    const view = await page.locator('.xterm-instance.active').boundingBox();
    return {
      group,
      server,
      button,
      terminal: { x: view.x + view.width / 2, y: view.y + view.height / 2 },
      prompt: { x: Math.round(view.x), y: Math.round(view.y), w: 240, h: 24 },
    };
  } finally {
    await browser.close();
    await app.stop();
    rmSync(app.home, { recursive: true, force: true });
  }
}

// Starts the recorder in the focused terminal and types every case; returns what arrived per
// case, beside what should have.
async function typeCases(saveShot) {
  const dir = scratchHome('tidecrest-keys-');
  try {
    await xdo('type', '--delay', '30', `clear; ${process.execPath} ${RECORDER} ${dir}`);
    await xdo('key', 'Return');
    await waitFor(() => existsSync(join(dir, 'ready')), 'the recorder to start in the terminal', 15000).catch(async (e) => {
      await saveShot();
      throw e;
    });
    const results = [];
    for (const [i, [name, pressed, want]] of CASES.entries()) {
      for (const k of pressed) {
        await xdo('key', '--clearmodifiers', k);
        await pause(120);
      }
      await pause(300);
      await xdo('key', 'ctrl+bracketright');
      const file = join(dir, `${i + 1}.bin`);
      await waitFor(() => existsSync(file), `the end of case ${name}`, 30000).catch(async (e) => {
        await saveShot();
        throw e;
      });
      results.push({ name, got: readFileSync(file).toString('hex'), want: Buffer.from(want).toString('hex') });
    }
    await xdo('key', 'ctrl+backslash');
    return results;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function assertExact(results) {
  const wrong = results.filter((r) => r.got !== r.want);
  const show = (hex) => JSON.stringify(Buffer.from(hex, 'hex').toString('utf8'));
  assert.deepEqual(wrong.map((r) => `${r.name}: ${show(r.got)}`), wrong.map((r) => `${r.name}: ${show(r.want)}`));
}

async function screen() {
  const { stdout } = await run('xwd', ['-silent', '-root'], { env: { ...process.env, DISPLAY: x.display }, encoding: 'buffer', maxBuffer: 64 << 20 });
  return decodeXwd(stdout);
}

// A picture of the whole screen, for when the terminal could not be reached.
function screenshotSaver(name) {
  return async () => {
    mkdirSync('test-results', { recursive: true });
    writeFileSync(join('test-results', name), encodePng(await screen()));
  };
}

// Waits until something is drawn around a spot (an empty area holds one or two colours).
const around = ({ x: px, y: py }) => ({ x: Math.max(0, Math.round(px) - 60), y: Math.max(0, Math.round(py) - 8), w: 120, h: 16 });
const waitDrawn = (region, what) => waitFor(async () => distinctColours(await screen(), region) > 4, what, 40000);
// The pixels of a region, to see it change.
const pixels = ({ width, rgba }, { x: rx, y: ry, w, h }) => {
  const rows = [];
  for (let j = ry; j < ry + h; j++) rows.push(rgba.subarray((j * width + rx) * 4, (j * width + rx + w) * 4).toString('hex'));
  return rows.join('');
};

// Opens the local shell tab with the pointer, as a user would, in the window at 0,0 (there is no
// window manager), then types every case into it.
async function typeIntoLocalShell(shot) {
  try {
    await waitDrawn(around(spots.group), 'the tree');
    await clickAt(spots.group);
    await waitDrawn(around(spots.server), 'the server in the tree');
    await clickAt(spots.server);
    await waitDrawn(around(spots.button), 'the server card');
    const before = pixels(await screen(), spots.prompt);
    await clickAt(spots.button);
    await waitFor(async () => {
      const now = await screen();
      return pixels(now, spots.prompt) !== before && distinctColours(now, spots.prompt) > 4;
    }, 'the shell prompt', 40000);
  } catch (e) {
    await shot();
    throw e;
  }
  await clickAt(spots.terminal);
  assertExact(await typeCases(shot));
}

// Runs `body` while `child` (started in a process group of its own) runs, then ends the group.
async function whileRunning(child, body) {
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  try {
    await body();
  } catch (e) {
    e.message += `\nstderr: ${stderr.slice(-2000)}`;
    throw e;
  } finally {
    if (child.exitCode === null) {
      process.kill(-child.pid, 'SIGTERM');
      await new Promise((r) => child.once('exit', r));
    }
  }
}

const desktopEnv = (home) =>
  isolatedEnv(home, { ...ime.env, DISPLAY: x.display, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1', GTK_A11Y: 'none' });
const windowNamed = (pattern) => waitFor(() => findWindows(x.display, pattern).then((w) => w.length > 0), 'the window', 40000);

test('Korean through ibus-hangul arrives exactly once in the desktop window', async () => {
  const home = scratchHome();
  const app = spawn(BIN, [], { env: desktopEnv(home), detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    await whileRunning(app, async () => {
      await windowNamed('^Tidecrest');
      await typeIntoLocalShell(screenshotSaver('korean-input-desktop.png'));
    });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

// Chromium started as a user starts it, as an application window on the page's address:
// Chromium driven through Playwright takes keys but never hands them to the input method.
test('Korean through ibus-hangul arrives exactly once in Chromium against browser mode', async () => {
  const app = await startServer();
  const profile = scratchHome('tidecrest-chromium-');
  const browser = spawn(CHROMIUM, [
    '--no-sandbox', '--test-type', '--no-first-run', '--no-default-browser-check', '--password-store=basic',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-gpu',
    '--ozone-platform=x11', `--user-data-dir=${profile}`, '--window-position=0,0', `--window-size=${WIDTH},${HEIGHT}`,
    `--app=${app.url}`,
  ], { env: desktopEnv(profile), detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  try {
    await whileRunning(browser, async () => {
      await windowNamed('^Tidecrest');
      await typeIntoLocalShell(screenshotSaver('korean-input-chromium.png'));
    });
  } finally {
    await app.stop();
    rmSync(app.home, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
});
