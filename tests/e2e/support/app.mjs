// Starts `tidecrest --serve` in a scratch home and opens its page in Chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

export const BIN = process.env.TIDECREST_BIN ?? resolve('build/tidecrest');
export const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';

export function scratchHome(prefix = 'tidecrest-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// The environment of a run isolated in `home`: data folder, downloads and ssh files under it.
export function isolatedEnv(home, extra = {}) {
  const env = { ...process.env, HOME: home, DBUS_SESSION_BUS_ADDRESS: 'disabled:', ...extra };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CONFIG_HOME;
  delete env.XDG_DOWNLOAD_DIR;
  return env;
}

// The OpenSSH client finds ~/.ssh through the password database, not HOME. Where we are root,
// the program runs in a private mount namespace with an empty tmpfs over that home, so the
// client's known-hosts entries of a test never reach the real one.
function isolatedCommand(bin, args) {
  if (process.getuid?.() !== 0) return [bin, args];
  const script = 'mount -t tmpfs tmpfs "$(getent passwd "$(id -u)" | cut -d: -f6)" && exec "$@"';
  return ['unshare', ['-m', '--propagation', 'private', 'sh', '-c', script, 'sh', bin, ...args]];
}

// Runs the program with `args` until it prints its address; resolves {url, origin, port, token,
// stop()}. Rejects with its standard error when it exits first.
export function startServer({ home = scratchHome(), args = [], env = {}, bin = BIN } = {}) {
  return new Promise((resolvePromise, reject) => {
    const [command, argv] = isolatedCommand(bin, ['--serve', ...args]);
    const child = spawn(command, argv, {
      env: isolatedEnv(home, env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    const timer = setTimeout(() => reject(new Error(`no address within 20 s; stderr: ${err}`)), 20000);
    child.stderr.on('data', (d) => (err += d));
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^Tidecrest is serving (http:\/\/127\.0\.0\.1:(\d+))\/#token=([0-9a-zA-Z]+)\n/);
      if (!m) return;
      clearTimeout(timer);
      let loads = 0;
      resolvePromise({
        child,
        home,
        // The page takes the token out of its address once loaded, so the printed address and the
        // shown one differ only in the fragment, and going to it again would not load the page
        // again: each use of `url` is a new address (the query is not read).
        get url() {
          loads += 1;
          return `${m[1]}/?load=${loads}#token=${m[3]}`;
        },
        origin: m[1],
        port: Number(m[2]),
        token: m[3],
        stderr: () => err,
        async stop() {
          if (child.exitCode === null) {
            child.kill('SIGTERM');
            await new Promise((r) => child.once('exit', r));
          }
        },
      });
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(Object.assign(new Error(`exited with ${code}: ${err}`), { code, stderr: err, stdout: out }));
    });
  });
}

// Runs the program to its end (for start-up failures); resolves {code, stdout, stderr}.
export function runToExit(args, env, timeoutMs = 20000) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(BIN, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`still running after ${timeoutMs} ms; stdout: ${stdout}`));
    }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolvePromise({ code, stdout, stderr });
    });
  });
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'tidecrest-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Runs `body` while `child` (started detached, in a process group of its own) runs, then ends the
// group; a failure carries the end of the child's standard error.
export async function whileRunning(child, body) {
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  try {
    return await body();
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

// Polls `probe` until it returns a truthy value; fails with `what` after `timeoutMs`.
export async function waitFor(probe, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
