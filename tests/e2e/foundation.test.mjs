// The foundation seen from outside: browser mode's page and its access checks, the bridge's
// refusals over the real WebSocket, and start-up failures.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createServer, request } from 'node:http';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
    rmSync(app.home, { recursive: true, force: true });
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

  test('requests without the token, with a wrong one or for another host get 403', async () => {
    const cases = [
      { name: 'no token', path: '/', headers: {} },
      { name: 'wrong token', path: `/?token=${'0'.repeat(64)}`, headers: {} },
      { name: 'wrong cookie', path: '/main.js', headers: { Cookie: 'tidecrest_token=nope' } },
      { name: 'foreign host', path: `/?token=${app.token}`, headers: { Host: 'evil.example:80' } },
    ];
    for (const c of cases) {
      const res = await rawGet(app.port, c.path, c.headers);
      assert.equal(res.status, 403, c.name);
      assert.equal(res.body, '', c.name);
    }
    const ok = await rawGet(app.port, `/?token=${app.token}`, {});
    assert.equal(ok.status, 200);
    assert.match(ok.headers['set-cookie'][0], /tidecrest_token=.*HttpOnly.*SameSite=Strict/);
    const withCookie = await rawGet(app.port, '/assets/xterm.js', { Cookie: `tidecrest_token=${app.token}` });
    assert.equal(withCookie.status, 200);
    assert.match(withCookie.headers['content-type'], /^text\/javascript/);
  });

  test('a page of another origin cannot open the bridge even with the cookie', async () => {
    const page = await browser.context.newPage();
    await page.goto(app.url); // sets the cookie for 127.0.0.1
    const foreign = createServer((req, res) => res.end('<!DOCTYPE html><title>other</title>'));
    await new Promise((r) => foreign.listen(0, '127.0.0.1', r));
    try {
      const other = await browser.context.newPage();
      await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
      const outcome = await other.evaluate((url) => new Promise((resolve) => {
        const ws = new WebSocket(url);
        ws.onopen = () => resolve('open');
        ws.onerror = () => resolve('refused');
      }), `ws://127.0.0.1:${app.port}/bridge`);
      assert.equal(outcome, 'refused');
      await other.close();
    } finally {
      foreign.close();
    }
    await page.close();
  });

  test('malformed frames are refused and the bridge keeps serving', async () => {
    const page = await browser.context.newPage();
    await page.goto(app.url);
    const replies = await page.evaluate(async (port) => {
      const ws = new WebSocket(`ws://127.0.0.1:${port}/bridge`);
      await new Promise((r) => (ws.onopen = r));
      const frames = [
        'not json',
        '[1,2,3]',
        '{"invoke":"app_build_version"}',
        '{"id":1,"invoke":"no_such_command"}',
        '{"id":2,"invoke":"app_build_version","args":"x"}',
        'x'.repeat(3 * 1024 * 1024),
        `{"id":3,"invoke":"app_build_version","args":{"data":[${'255,'.repeat(50 * 1024 * 1024)}0]}}`,
        '{"id":4,"invoke":"app_build_version"}',
      ];
      const got = [];
      ws.onmessage = (m) => got.push(m.data);
      for (const f of frames) ws.send(f);
      const deadline = Date.now() + 60000;
      while (got.length < frames.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      ws.close();
      return got.map((t) => JSON.parse(t));
    }, app.port);
    assert.equal(replies.length, 8);
    const last = replies.pop();
    assert.deepEqual(last, { id: 4, ok: '1.0.7.1' });
    for (const r of replies) assert.equal(typeof r.err, 'string', JSON.stringify(r));
    assert.match(replies[3].err, /no_such_command/);
    assert.equal(replies[5].id, null);
    await page.close();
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
    rmSync(home, { recursive: true, force: true });
  });

  test('a servers.db that is not SQLite stops start-up and is left as it was', async () => {
    const home = scratchHome();
    const dir = join(home, '.local/share/io.tidecrest.Tidecrest');
    mkdirSync(dir, { recursive: true });
    const junk = Buffer.alloc(8192, 'this is not a database ');
    writeFileSync(join(dir, 'servers.db'), junk);
    const r = await runToExit(['--serve'], isolatedEnv(home));
    assert.notEqual(r.code, 0);
    assert.equal(r.stdout, '');
    assert.match(r.stderr, /servers\.db/);
    assert.ok(readFileSync(join(dir, 'servers.db')).equals(junk));
    assert.ok(!existsSync(join(dir, 'servers.db-wal')));
    rmSync(home, { recursive: true, force: true });
  });

  test('malformed command lines are refused', async () => {
    for (const args of [['--port', '80'], ['--serve', '--port', '70000'], ['--bogus']]) {
      const r = await runToExit(args, isolatedEnv(scratchHome()));
      assert.equal(r.code, 2, args.join(' '));
      assert.match(r.stderr, /usage: tidecrest/);
    }
  });
});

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
