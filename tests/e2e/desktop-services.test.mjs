// Desktop services seen from the page in browser mode: the window-look choice lands in the
// catalogue, the downloads folder comes from the user's XDG settings, local files are listed and
// written, and the unconfigured update check rejects with null.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, scratchHome, startServer } from './support/app.mjs';

describe('desktop services through the page', () => {
  let app;
  let browser;
  let page;
  const home = scratchHome();

  // Runs one command from the page; resolves {ok} or {err} as the page would see it.
  const invoke = (command, args = {}) =>
    page.evaluate(
      ([c, a]) => window.__TIDECREST__.invoke(c, a).then((ok) => ({ ok }), (err) => ({ err })),
      [command, args],
    );
  const storedLook = () =>
    execFileSync('sqlite3', [join(home, '.local/share/io.tidecrest.Tidecrest/servers.db'),
      "SELECT value FROM app_settings WHERE key = 'blur_enabled'"], { encoding: 'utf8' }).trim();

  before(async () => {
    mkdirSync(join(home, '.config'), { recursive: true });
    writeFileSync(join(home, '.config/user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/받은 파일"\n');
    app = await startServer({ home });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.goto(app.url);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('set_window_transparency stores the look the opacity asks for', async () => {
    for (const [opacity, stored] of [[1, '0'], [0.99, '1'], [0, '1'], [1, '0']]) {
      assert.deepEqual(await invoke('set_window_transparency', { opacity }), { ok: null });
      assert.equal(storedLook(), stored, `opacity ${opacity}`);
    }
    const refused = await invoke('set_window_transparency', {});
    assert.match(refused.err, /opacity/);
  });

  test('home, downloads and a round trip through a local folder', async () => {
    assert.deepEqual(await invoke('local_home'), { ok: home });
    assert.deepEqual(await invoke('local_downloads_dir'), { ok: join(home, '받은 파일') });

    const folder = join(home, 'work/deep');
    assert.deepEqual(await invoke('local_mkdir_all', { path: folder }), { ok: null });
    assert.deepEqual(await invoke('write_text_file', { path: join(folder, '백업.json'), content: '{"v":1}' }), { ok: null });
    assert.equal(readFileSync(join(folder, '백업.json'), 'utf8'), '{"v":1}');
    assert.deepEqual(await invoke('read_text_file', { path: join(folder, '백업.json') }), { ok: '{"v":1}' });

    const listed = await invoke('local_list', { path: join(home, 'work') });
    assert.equal(listed.ok.length, 1);
    assert.deepEqual(Object.keys(listed.ok[0]), ['name', 'path', 'is_dir', 'size', 'modified', 'permissions', 'owner', 'is_link', 'is_special']);
    assert.equal(listed.ok[0].path, folder);
    assert.equal(listed.ok[0].is_dir, true);

    assert.deepEqual(await invoke('local_list', { path: join(folder, '백업.json') }), { err: 'Not a directory (os error 20)' });
    assert.deepEqual(await invoke('read_local_file', { path: join(home, 'missing') }),
      { err: '파일 읽기 실패: No such file or directory (os error 2)' });
    assert.deepEqual(await invoke('local_delete', { path: join(home, 'work'), isDir: true }), { ok: null });
    assert.deepEqual(await invoke('local_list', { path: home }).then((r) => r.ok.map((e) => e.name)), []);
  });

  test('the update check of a build without a version address rejects with null', async () => {
    assert.deepEqual(await invoke('fetch_remote_version'), { err: null });
  });
});
