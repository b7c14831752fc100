// A real Korean input method for tests: a private D-Bus session and ibus-daemon with the hangul
// engine on a given X display, as a Korean user on Linux types. Keys pressed with `xdotool key`
// go through it like keys of a real keyboard.
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './app.mjs';

const run = promisify(execFile);

// Starts a process in a process group of its own, so that it and whatever it starts (ibus's
// engine and helpers, the services D-Bus activates) end together.
function spawnGroup(command, args, env) {
  const child = spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  child.stderr.unref?.();
  return Object.assign(child, { errors: () => err });
}

function endGroup(child) {
  if (!child || child.exitCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

// Resolves {env, stop()}: `env` has what a program needs to type through the input method
// (IBUS_ADDRESS points it at this daemon; the program's own HOME and D-Bus stay its own).
export async function startInputMethod(display, home) {
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
  const base = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_RUNTIME_DIR: join(home, 'run'),
    LANG: 'C.UTF-8',
  };
  const bus = spawnGroup('dbus-daemon', ['--session', '--nofork', '--print-address=1'], base);
  let address = '';
  bus.stdout.on('data', (d) => (address += d));
  let daemon = null;
  const stop = async () => {
    endGroup(daemon);
    endGroup(bus);
    await Promise.all([daemon, bus].filter((c) => c && c.exitCode === null).map((c) => new Promise((r) => c.once('exit', r))));
  };
  try {
    await waitFor(() => address.includes('\n'), 'the D-Bus session to start');
    const env = { ...base, DBUS_SESSION_BUS_ADDRESS: address.trim() };
    await run('gsettings', ['set', 'org.freedesktop.ibus.general', 'preload-engines', "['hangul']"], { env });
    // Latin first, as on a fresh desktop; Shift+space switches to Hangul and back.
    await run('gsettings', ['set', 'org.freedesktop.ibus.engine.hangul', 'initial-input-mode', 'latin'], { env });
    daemon = spawnGroup('ibus-daemon', ['--xim', '--replace', '--panel=disable'], env);
    const busDir = join(env.XDG_CONFIG_HOME, 'ibus/bus');
    const ibusAddress = await waitFor(() => {
      try {
        const text = readdirSync(busDir).map((f) => readFileSync(join(busDir, f), 'utf8')).join('\n');
        return /^IBUS_ADDRESS=(.+)$/m.exec(text)?.[1];
      } catch {
        return null;
      }
    }, `ibus-daemon to start (${daemon.errors()})`, 20000);
    await waitFor(() => run('ibus', ['engine', 'hangul'], { env }).then(() => true, () => false),
      'the hangul engine', 20000);
    return {
      env: { GTK_IM_MODULE: 'ibus', XMODIFIERS: '@im=ibus', IBUS_ADDRESS: ibusAddress, DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS },
      stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}
