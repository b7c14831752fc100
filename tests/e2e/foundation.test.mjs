// The foundation seen from outside: browser mode's page and its access checks, the bridge's
// refusals over the real WebSocket, and start-up failures.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createServer, request } from 'node:http';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { isolatedEnv, launchBrowser, runToExit, scratchHome, startServer, waitFor } from './support/app.mjs';

describe('browser mode', () => {
  let app;
  let browser;
  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('the page loads and takes its title and versions from the native side', async () => {
    const page = await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(app.url);
    await waitFor(async () => (await page.title()) === 'Tidecrest 1.0.7.1', 'the title');
    assert.equal(await page.textContent('.dashboard-version'), 'v1.0.7 · TK.Wren');
    assert.equal(await page.textContent('.about-version'), 'Version 1.0.7.1');
    assert.match(await page.textContent('.about-build-date'), /^Build date \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    assert.deepEqual(errors, []);
    // The catalogue was created in the scratch home.
    assert.ok(existsSync(join(app.home, '.local/share/io.tidecrest.Tidecrest/servers.db')));
    await page.close();
  });

  // Opens a WebSocket from the page, resolving 'open' or 'refused'.
  const trySocket = (page, url) =>
    page.evaluate((u) => new Promise((resolve) => {
      const ws = new WebSocket(u);
      ws.onopen = () => {
        ws.close();
        resolve('open');
      };
      ws.onerror = () => resolve('refused');
    }), url);

  test('the token travels in the fragment only: no cookie, gone from the address, needed by the socket', async () => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await waitFor(async () => (await page.title()) === 'Tidecrest 1.0.7.1', 'the title');
    assert.equal(new URL(page.url()).hash, '', 'the address bar loses the token');
    assert.deepEqual(await browser.context.cookies(), []);
    const bridge = `ws://127.0.0.1:${app.port}/bridge`;
    assert.equal(await trySocket(page, bridge), 'refused', 'no token');
    assert.equal(await trySocket(page, `${bridge}?token=${'0'.repeat(64)}`), 'refused', 'a wrong token');
    assert.equal(await trySocket(page, `${bridge}?token=${app.token}`), 'open');
    // A reload keeps working: the tab keeps the token for itself.
    await page.reload();
    await waitFor(async () => (await page.title()) === 'Tidecrest 1.0.7.1', 'the title after a reload');
    assert.equal(await page.evaluate(() => window.__TIDECREST__.invoke('app_build_version')), '1.0.7.1');
    await page.close();
  });

  test('the page files need no token but the right host, and set no cookie', async () => {
    const asset = await rawGet(app.port, '/assets/xterm.js', {});
    assert.equal(asset.status, 200);
    assert.match(asset.headers['content-type'], /^text\/javascript/);
    assert.equal(asset.headers['set-cookie'], undefined);
    assert.match(asset.headers['content-security-policy'], /connect-src 'self';/);
    const foreign = await rawGet(app.port, '/', { Host: 'evil.example:80' });
    assert.equal(foreign.status, 403);
    assert.equal(foreign.body, '');
  });

  test('localhost works as 127.0.0.1 does', async () => {
    const page = await browser.context.newPage();
    await page.goto(`http://localhost:${app.port}/#token=${app.token}`);
    await waitFor(async () => (await page.title()) === 'Tidecrest 1.0.7.1', 'the title through localhost');
    assert.equal(await page.evaluate(() => window.__TIDECREST__.invoke('app_build_version')), '1.0.7.1');
    await page.close();
  });

  test('before the token nothing is read: a 100 MiB POST is refused and the process does not grow', async () => {
    const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${app.child.pid}/status`, 'utf8'))[1]);
    const before = rss();
    const res = await rawPost(app.port, '/bridge', 100 << 20);
    // Refused with its status, or the connection closed on the rest of the body.
    assert.ok(res.status === 405 || res.status === 0, `status ${res.status}`);
    const grown = rss() - before;
    assert.ok(grown < 8 * 1024, `grew by ${grown} KiB`);
  });

  test('a page of another origin cannot open the bridge even with the token', async () => {
    const foreign = createServer((req, res) => res.end('<!DOCTYPE html><title>other</title>'));
    await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
    try {
      const other = await browser.context.newPage();
      await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
      assert.equal(await trySocket(other, `ws://127.0.0.1:${app.port}/bridge?token=${app.token}`), 'refused');
      await other.close();
    } finally {
      foreign.close();
    }
  });

  test('malformed frames are refused and the bridge keeps serving', async () => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    const replies = await page.evaluate(async (address) => {
      const ws = new WebSocket(address);
      await new Promise((r) => (ws.onopen = r));
      const frames = [
        'not json',
        '[1,2,3]',
        '{"invoke":"app_build_version"}',
        '{"id":1,"invoke":"no_such_command"}',
        '{"id":2,"invoke":"app_build_version","args":"x"}',
        'x'.repeat(3 * 1024 * 1024),
        `{"id":3,"invoke":"app_build_version","args":{"data":"${'x'.repeat(65 * 1024 * 1024)}"}}`,
        '{"id":4,"invoke":"app_build_version"}',
      ];
      const got = [];
      ws.onmessage = (m) => got.push(m.data);
      for (const f of frames) ws.send(f);
      const deadline = Date.now() + 60000;
      while (got.length < frames.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      ws.close();
      return got.map((t) => JSON.parse(t));
    }, `ws://127.0.0.1:${app.port}/bridge?token=${app.token}`);
    assert.equal(replies.length, 8);
    const last = replies.pop();
    assert.deepEqual(last, { id: 4, ok: '1.0.7.1' });
    for (const r of replies) assert.equal(typeof r.err, 'string', JSON.stringify(r));
    assert.match(replies[3].err, /no_such_command/);
    assert.equal(replies[5].id, null);
    assert.match(replies[6].err, /larger than the bridge accepts/);
    await page.close();
  });

  test('the window\'s facilities are refused here, and only shell requests reach them', async () => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await waitFor(async () => (await page.title()) === 'Tidecrest 1.0.7.1', 'the title');
    const fromPage = await page.evaluate(async () => ({
      title: await window.__TIDECREST__.window.setTitle('다른 제목'),
      chosen: await window.__TIDECREST__.dialog.choose({ title: '파일 열기' }).then(() => 'chosen', (e) => e),
    }));
    assert.deepEqual(fromPage, { title: null, chosen: 'Request refused: not available in browser mode' });
    assert.equal(await page.title(), '다른 제목');
    const replies = await page.evaluate(async (address) => {
      const ws = new WebSocket(address);
      await new Promise((r) => (ws.onopen = r));
      const frames = [
        '{"id":1,"shell":"set_title","args":{"title":"x"}}',
        '{"id":2,"shell":"open_url","args":{"url":"https://example.com/"}}',
        '{"id":3,"shell":"choose_file"}',
        '{"id":4,"invoke":"choose_file"}',
        '{"id":5,"shell":"app_build_version"}',
      ];
      const got = [];
      ws.onmessage = (m) => {
        const frame = typeof m.data === 'string' ? JSON.parse(m.data) : null;
        if (frame && !Array.isArray(frame)) got.push(frame);
      };
      for (const f of frames) ws.send(f);
      const deadline = Date.now() + 30000;
      while (got.length < frames.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      ws.close();
      return got.sort((a, b) => a.id - b.id);
    }, `ws://127.0.0.1:${app.port}/bridge?token=${app.token}`);
    const refused = 'Request refused: not available in browser mode';
    assert.deepEqual(replies, [
      { id: 1, err: refused },
      { id: 2, err: refused },
      { id: 3, err: refused },
      { id: 4, err: 'Unknown command: choose_file' },
      { id: 5, err: 'Request refused: unknown shell request app_build_version' },
    ]);
    await page.close();
  });
});

describe('the access token', () => {
  test('comes from --token, the environment or a file, and is served in the fragment', async () => {
    const dir = scratchHome();
    const file = join(dir, 'token');
    writeFileSync(file, 'fromafile0123456789\n', { mode: 0o600 });
    for (const [what, options, token] of [
      ['--token', { args: ['--token', 'fromtheline0123456789'] }, 'fromtheline0123456789'],
      ['TIDECREST_TOKEN', { env: { TIDECREST_TOKEN: 'fromtheenvironment0123' } }, 'fromtheenvironment0123'],
      ['--token-file', { args: ['--token-file', file] }, 'fromafile0123456789'],
    ]) {
      const app = await startServer(options);
      try {
        assert.equal(app.token, token, what);
      } finally {
        await app.stop();
        rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      }
    }
    rmSync(dir, { recursive: true, force: true });
  });
});

describe('private files', () => {
  const mode = (path) => statSync(path).mode & 0o777;

  test('a new data folder is the user\'s alone, and so is the catalogue with its journal', async () => {
    const app = await startServer();
    try {
      const dir = join(app.home, '.local/share/io.tidecrest.Tidecrest');
      assert.equal(mode(dir), 0o700);
      for (const name of ['servers.db', 'servers.db-wal', 'servers.db-shm']) {
        if (existsSync(join(dir, name))) assert.equal(mode(join(dir, name)), 0o600, name);
      }
      assert.ok(existsSync(join(dir, 'servers.db')));
    } finally {
      await app.stop();
      rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });

  test('an existing readable catalogue and folder are narrowed at start', async () => {
    const home = scratchHome();
    const dir = join(home, '.local/share/io.tidecrest.Tidecrest');
    mkdirSync(dir, { recursive: true, mode: 0o755 });
    chmodSync(dir, 0o755);
    execFileSync('sqlite3', [join(dir, 'servers.db'), 'PRAGMA journal_mode=WAL; CREATE TABLE t(x);']);
    chmodSync(join(dir, 'servers.db'), 0o644);
    const app = await startServer({ home });
    try {
      assert.equal(mode(dir), 0o700);
      assert.equal(mode(join(dir, 'servers.db')), 0o600);
    } finally {
      await app.stop();
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    }
  });
});

describe('start-up failures', () => {
  test('a file where the data folder belongs stops start-up with the error', async () => {
    const home = scratchHome();
    mkdirSync(join(home, '.local/share'), { recursive: true });
    writeFileSync(join(home, '.local/share/io.tidecrest.Tidecrest'), 'not a folder');
    const r = await runToExit(['--serve'], isolatedEnv(home));
    assert.notEqual(r.code, 0);
    assert.equal(r.stdout, '', 'nothing may be served');
    assert.match(r.stderr, /data folder/);
    assert.equal(readFileSync(join(home, '.local/share/io.tidecrest.Tidecrest'), 'utf8'), 'not a folder');
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('malformed command lines are refused', async () => {
    for (const args of [['--port', '80'], ['--serve', '--port', '70000'], ['--bogus'], ['--serve', '--token', 'too-short']]) {
      const r = await runToExit(args, isolatedEnv(scratchHome()));
      assert.equal(r.code, 2, args.join(' '));
      assert.match(r.stderr, /usage: tidecrest/);
    }
  });
});

// Sends `bytes` of body without waiting to be asked; resolves with the status, or with the error
// when the server closed the connection first.
function rawPost(port, path, bytes) {
  return new Promise((resolve) => {
    const req = request({ host: '127.0.0.1', port, path, method: 'POST', headers: { 'Content-Length': bytes } }, (res) => {
      res.resume();
      res.on('end', () => resolve({ status: res.statusCode }));
    });
    req.on('error', (e) => resolve({ status: 0, error: e.message }));
    const chunk = Buffer.alloc(1 << 20);
    let sent = 0;
    const pump = () => {
      while (sent < bytes) {
        sent += chunk.length;
        if (!req.write(chunk)) return req.once('drain', pump);
      }
      req.end();
    };
    pump();
  });
}

function rawGet(port, path, headers) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, headers }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}
