// Korean typed through a real input method (ibus-hangul) into a local shell tab arrives exactly
// once, byte for byte: in the desktop window and in Chromium against browser mode. Keys go in
// with `xdotool key`, through the X input method as a keyboard's would; a recorder in raw mode
// in the shell keeps every byte the terminal sends.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BIN, CHROMIUM, isolatedEnv, scratchHome, startServer, waitFor, whileRunning } from './support/app.mjs';
import { findWindows, startXvfb } from './support/xvfb.mjs';
import { startInputMethod } from './support/input-method.mjs';
import { HEIGHT, WIDTH, measureSpots, pause, pointer } from './support/desktop-pointer.mjs';

const RECORDER = new URL('./support/byte-recorder.mjs', import.meta.url).pathname;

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
let ui;
let xdo;

before(async () => {
  x = await startXvfb();
  imeHome = scratchHome('tidecrest-ime-');
  ime = await startInputMethod(x.display, imeHome);
  spots = await measureSpots();
  ui = pointer(x.display);
  xdo = ui.xdo;
});
after(async () => {
  await ime?.stop();
  await x?.stop();
  if (imeHome) rmSync(imeHome, { recursive: true, force: true });
});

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

// Opens the local shell tab with the pointer and types every case into it.
async function typeIntoLocalShell(shotName) {
  await ui.openLocalShell(spots, shotName);
  assertExact(await typeCases(() => ui.saveScreen(shotName)));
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
      await typeIntoLocalShell('korean-input-desktop.png');
    });
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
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
      await typeIntoLocalShell('korean-input-chromium.png');
    });
  } finally {
    await app.stop();
    rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    rmSync(profile, { recursive: true, force: true });
  }
});
