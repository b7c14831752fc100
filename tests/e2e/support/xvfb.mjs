// A private X server for tests of the desktop window.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './app.mjs';

const run = promisify(execFile);

// Starts Xvfb on a free display; resolves {display, stop(), state()} once a client can open the
// display. state() says whether the server still runs and what it printed, for a test's error.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    // -displayfd 3: Xvfb picks a free display and writes its number to fd 3 when ready.
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let number = '';
    let err = '';
    const state = () => (child.exitCode === null && child.signalCode === null
      ? `Xvfb runs; it printed: ${err.trim() || 'nothing'}`
      : `Xvfb ended (${child.exitCode ?? child.signalCode}); it printed: ${err.trim() || 'nothing'}`);
    child.stderr.on('data', (d) => (err += d));
    child.on('exit', () => reject(new Error(state())));
    child.stdio[3].on('data', async (d) => {
      number += d;
      if (!number.includes('\n')) return;
      const display = `:${number.trim()}`;
      const x = {
        display,
        state,
        async stop() {
          if (child.exitCode === null && child.signalCode === null) {
            child.kill('SIGTERM');
            await new Promise((r) => child.once('exit', r));
          }
        },
      };
      // The number is written once the sockets listen; a first client proves it before any test
      // leans on the display.
      try {
        await waitFor(() => opens(display), `a client to open ${display}`);
      } catch (e) {
        await x.stop();
        reject(new Error(`${e.message}; ${state()}`));
        return;
      }
      resolve(x);
    });
  });
}

async function opens(display) {
  try {
    await run('xdotool', ['getdisplaygeometry'], { env: { ...process.env, DISPLAY: display } });
    return true;
  } catch {
    return false;
  }
}

// Ids of the windows whose title matches the regular expression `name`.
export async function findWindows(display, name) {
  try {
    const { stdout } = await run('xdotool', ['search', '--name', name], { env: { ...process.env, DISPLAY: display } });
    return stdout.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function windowGeometry(display, id) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id], { env: { ...process.env, DISPLAY: display } });
  return Object.fromEntries(stdout.trim().split('\n').map((l) => l.split('=')));
}
