// The test sshd (tests/support/sshd-fixture of the build) for the page's end-to-end tests.
import { spawn } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { BIN } from './app.mjs';

export const FIXTURE_BIN = process.env.SSHD_FIXTURE_BIN ?? resolve(dirname(BIN), 'tests/support/sshd-fixture');

export const canRunSshd = () => process.getuid?.() === 0;

// Resolves {host, port, user, password, keyPath, home, hostKey, stop()}.
export function startSshd() {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(FIXTURE_BIN, [], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl < 0) return;
      const facts = JSON.parse(out.slice(0, nl));
      resolvePromise({
        ...facts,
        async stop() {
          if (child.exitCode !== null) return;
          const exited = new Promise((r) => child.once('exit', r));
          child.kill('SIGTERM');
          await exited;
        },
      });
    });
    child.on('exit', (code) => reject(new Error(`sshd-fixture exited with ${code}: ${err}`)));
  });
}

// A catalogue record of the fixture's server under `name`, logging in with its password;
// `extra` changes any field.
export const fixtureServer = (sshd, name, extra = {}) => ({
  name, host: '127.0.0.1', port: sshd.port, user: sshd.user, auth_type: 'password', password: sshd.password,
  group_id: null, tunnel_enabled: false, tunnel_host: null, tunnel_port: null, tunnel_user: null,
  tunnel_auth_type: null, tunnel_password: null, tunnel_key_path: null, ...extra,
});
