// A private X server for tests of the desktop window.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Starts Xvfb on a free display; resolves {display, stop()}.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    // -displayfd 3: Xvfb picks a free display and writes its number to fd 3 when ready.
    const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let number = '';
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.stdio[3].on('data', (d) => {
      number += d;
      if (!number.includes('\n')) return;
      resolve({
        display: `:${number.trim()}`,
        async stop() {
          if (child.exitCode === null) {
            child.kill('SIGTERM');
            await new Promise((r) => child.once('exit', r));
          }
        },
      });
    });
    child.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}: ${err}`)));
  });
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
