// Driving the desktop window by pointer under a private X server, as a user would: there is no
// way into its page from outside, so where to click is taken from the same page at the window's
// size in headless Chromium, and each step waits for what it clicks to be drawn.
import { execFile } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { launchBrowser, startServer, waitFor } from './app.mjs';
import { expandGroup } from './page.mjs';
import { distinctColours, encodePng, xwdDump } from './screenshot.mjs';

const run = promisify(execFile);
export const WIDTH = 1200;
export const HEIGHT = 800;

const LOCAL_GROUP = '.tree-group-header[data-group-id="1"]';
const LOCALHOST = '.tree-item:has-text("localhost")';
const TERMINAL_BUTTON = '#conn-btn-terminal';

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Where the tree's "Local" group, its "localhost", the terminal button and the terminal it opens
// are drawn in a window of WIDTH × HEIGHT at 0,0.
export async function measureSpots() {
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

// The pointer and the screen of one X display.
export function pointer(display) {
  const env = { ...process.env, DISPLAY: display };
  const xdo = (...args) => run('xdotool', args, { env });
  const screen = () => xwdDump(display, ['-root']);
  const clickAt = async ({ x, y }) => {
    await xdo('mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '1');
    await pause(400);
  };
  // Something is drawn around a spot once it holds more than a few colours.
  const around = ({ x, y }) => ({ x: Math.max(0, Math.round(x) - 60), y: Math.max(0, Math.round(y) - 8), w: 120, h: 16 });
  const waitDrawn = (region, what) => waitFor(async () => distinctColours(await screen(), region) > 4, what, 40000);
  const pixels = ({ width, rgba }, { x, y, w, h }) => {
    const rows = [];
    for (let j = y; j < y + h; j++) rows.push(rgba.subarray((j * width + x) * 4, (j * width + x + w) * 4).toString('hex'));
    return rows.join('');
  };
  // A picture of the whole screen in test-results/, for when a step failed.
  const saveScreen = async (name) => {
    mkdirSync('test-results', { recursive: true });
    writeFileSync(join('test-results', name), encodePng(await screen()));
  };

  // Opens the local shell tab of a freshly started window and gives it the keyboard.
  async function openLocalShell(spots, shotName) {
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
      await saveScreen(shotName);
      throw e;
    }
    await clickAt(spots.terminal);
  }

  return { xdo, screen, clickAt, around, waitDrawn, saveScreen, openLocalShell };
}
