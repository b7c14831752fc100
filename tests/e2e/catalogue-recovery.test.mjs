// The catalogue as it survives what goes wrong with its file and its key: a damaged password, a
// key file that was removed, a file that is no database at all. Each run starts the program on a
// private home, changes the file between runs with the sqlite3 shell, and looks at what the page
// shows.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BIN, launchBrowser, scratchHome, startServer, waitFor } from './support/app.mjs';
import { canRunSshd, startSshd } from './support/sshd.mjs';
import { expandGroup, invoke, waitForTerminalText } from './support/page.mjs';

const dataDir = (home) => join(home, '.local/share/io.tidecrest.Tidecrest');
const sql = (home, statement) => execFileSync('sqlite3', [join(dataDir(home), 'servers.db'), statement], { encoding: 'utf8' }).trim();

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// One run of the program on `home` with its page open; `body` gets the page.
async function withPage(home, body, bin = BIN) {
  const app = await startServer({ home, bin });
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  try {
    await page.goto(app.url);
    return await body(page);
  } finally {
    await page.close();
    await app.stop();
  }
}

const treeReady = (page) => page.waitForSelector('.tree-group-header[data-group-id="null"]');
const serverNamed = async (page, name) => (await invoke(page, 'db_get_servers')).find((s) => s.name === name);
const addServer = (page, server) => invoke(page, 'db_add_server', {
  server: { name: server.name, host: server.host ?? '127.0.0.9', port: server.port ?? 22, user: server.user ?? 'u', auth_type: 'password', password: server.password, group_id: null },
});

describe('a damaged password value', { skip: !canRunSshd() && 'the test sshd needs root' }, () => {
  let sshd;
  const home = scratchHome();
  before(async () => {
    sshd = await startSshd();
  });
  after(async () => {
    await sshd?.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('the others list normally, the damaged one is flagged, and the password entered again is stored', async () => {
    await withPage(home, async (page) => {
      await treeReady(page);
      await addServer(page, { name: 'alpha', password: 'a-pass' });
      await addServer(page, { name: 'beta', host: 'LOCALHOST', port: sshd.port, user: sshd.user, password: 'b-pass' });
    });
    // One base64 character of beta's protected value changes: the value keeps its shape, fails
    // its check.
    sql(home, "UPDATE servers SET password = substr(password, 1, 10) || (CASE substr(password, 11, 1) WHEN 'A' THEN 'B' ELSE 'A' END) || substr(password, 12) WHERE name = 'beta'");

    await withPage(home, async (page) => {
      await treeReady(page);
      const alpha = await serverNamed(page, 'alpha');
      const beta = await serverNamed(page, 'beta');
      assert.equal(alpha.password, 'a-pass');
      assert.equal(alpha.password_unreadable, false);
      assert.equal(beta.password, null);
      assert.equal(beta.password_unreadable, true);

      await page.waitForSelector('.catalogue-notice[data-kind="passwords"]');
      assert.match(await page.textContent('.catalogue-notice[data-kind="passwords"]'), /저장된 비밀번호 1개를 읽을 수 없습니다/);
      await expandGroup(page, 'null');
      const row = (id) => page.locator(`.tree-item[data-server-id="${id}"]`);
      assert.equal(await row(beta.id).locator('.tree-item-unreadable').count(), 1);
      assert.equal(await row(alpha.id).locator('.tree-item-unreadable').count(), 0);

      // Opening beta asks once, in the password dialog; what is typed logs in and is kept.
      await row(beta.id).click({ button: 'right' });
      await page.click('#context-menu .context-item:has-text("터미널 연결")');
      await page.waitForSelector('#askpass-modal:not(.hidden)');
      assert.match(await page.textContent('#askpass-prompt'), new RegExp(`${sshd.user}@LOCALHOST`));
      await page.fill('#askpass-input', sshd.password);
      await page.press('#askpass-input', 'Enter');
      await waitForTerminalText(page, /^\$\s*$/m, 'the remote prompt');
      const stored = await serverNamed(page, 'beta');
      assert.equal(stored.password, sshd.password);
      assert.equal(stored.password_unreadable, false);
      assert.equal(await row(beta.id).locator('.tree-item-unreadable').count(), 0);
    });
    assert.match(sql(home, "SELECT password FROM servers WHERE name = 'beta'"), /^tc1:/);
  });
});

test('key file removed after passwords were stored: a notice, a new key, readable passwords protected again', async () => {
  const home = scratchHome();
  try {
    await withPage(home, async (page) => {
      await treeReady(page);
      await addServer(page, { name: 'lost', password: 'l-pass' });
      await addServer(page, { name: 'kept', password: 'k-pass' });
    });
    // "kept" goes back to the plain form of an older file: it reads without any key.
    sql(home, "UPDATE servers SET password = 'k-pass' WHERE name = 'kept'");
    rmSync(join(dataDir(home), 'catalogue.key'));

    await withPage(home, async (page) => {
      await treeReady(page);
      const notice = page.locator('.catalogue-notice[data-kind="passwords"]');
      await notice.waitFor();
      assert.match(await notice.textContent(), /비밀번호 암호화 키를 찾을 수 없어 저장된 비밀번호 1개를 읽을 수 없습니다/);
      await notice.locator('.notice-new-key').click();
      await page.click('.confirm-overlay .confirm-ok');
      await notice.waitFor({ state: 'detached' });
      await waitFor(() => page.locator('.sftp-toast:has-text("새 암호화 키를 만들었습니다")').count(), 'the toast');
      assert.match(await page.textContent('.sftp-toast'), /비밀번호 1개를 새 키로 다시 암호화했습니다/);
    });
    assert.ok(existsSync(join(dataDir(home), 'catalogue.key')));
    assert.match(sql(home, "SELECT password FROM servers WHERE name = 'kept'"), /^tc1:/);

    // The next start reads it under the new key; the lost one stays flagged until entered again.
    await withPage(home, async (page) => {
      await treeReady(page);
      assert.equal((await serverNamed(page, 'kept')).password, 'k-pass');
      assert.equal((await serverNamed(page, 'lost')).password_unreadable, true);
    });
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

test('a file of random bytes as servers.db: the damaged-catalogue page, then a new catalogue beside it', async () => {
  const home = scratchHome();
  const dir = dataDir(home);
  mkdirSync(dir, { recursive: true });
  const junk = randomBytes(16384);
  writeFileSync(join(dir, 'servers.db'), junk);
  try {
    await withPage(home, async (page) => {
      await page.waitForSelector('#catalogue-broken:not(.hidden)');
      assert.equal(await page.textContent('#catalogue-broken-path'), join(dir, 'servers.db'));
      assert.match(await page.textContent('#catalogue-broken-detail'), /not a database/);
      assert.ok(readFileSync(join(dir, 'servers.db')).equals(junk), 'the file is left as it was');
      assert.ok(!existsSync(join(dir, 'servers.db-wal')));

      await page.click('#btn-catalogue-fresh');
      await treeReady(page);
      assert.ok(await page.locator('#catalogue-broken').evaluate((el) => el.classList.contains('hidden')));
      await page.waitForSelector('.tree-group-header:has-text("Local")');
    });
    const moved = readdirSync(dir).filter((f) => /^servers\.db\.broken-\d{8}-\d{6}$/.test(f));
    assert.equal(moved.length, 1);
    assert.ok(readFileSync(join(dir, moved[0])).equals(junk));
    assert.equal(sql(home, "SELECT name FROM groups"), 'Local');
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});

// As root, file modes do not stop writes: the data folder is made read-only by a bind mount in
// the program's own mount namespace instead, as a read-only file system would be.
test('a catalogue that cannot be written opens read-only, says so, and refuses a change plainly', { skip: process.getuid?.() !== 0 && 'the read-only mount needs root' }, async () => {
  const home = scratchHome();
  try {
    await withPage(home, async (page) => {
      await treeReady(page);
      await addServer(page, { name: 'alpha', password: 'a-pass' });
    });
    const wrapper = join(home, 'read-only-data');
    writeFileSync(wrapper, `#!/bin/sh\nd="$HOME/.local/share/io.tidecrest.Tidecrest"\nmount --bind "$d" "$d" && mount -o remount,ro,bind "$d" && exec "${BIN}" "$@"\n`);
    chmodSync(wrapper, 0o755);
    await withPage(home, async (page) => {
      await treeReady(page);
      const notice = page.locator('.catalogue-notice[data-kind="read-only"]');
      await notice.waitFor();
      assert.match(await notice.textContent(), /읽기 전용으로 열었습니다/);
      assert.equal((await serverNamed(page, 'alpha')).password, 'a-pass', 'what is stored still reads');
      const refusal = await page.evaluate(() => window.__TIDECREST__.invoke('db_add_group', { name: 'new', parentId: null }).then(() => null, (e) => String(e)));
      assert.equal(refusal, '카탈로그 파일에 쓸 수 없어 읽기 전용으로 열려 있습니다. 변경 내용을 저장할 수 없습니다.');
    }, wrapper);
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
