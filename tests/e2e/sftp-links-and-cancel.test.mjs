// Links, skipped entries, cancelled transfers and kept file modes in an SFTP tab against the test
// sshd: what the listings mark, what a recursive upload leaves out, what a cancel leaves behind on
// either side, and the permission bits and times a file keeps on its way.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, lchownSync, mkdirSync, readFileSync, readdirSync, realpathSync, rmSync, statSync, symlinkSync, truncateSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { canRunSshd, startSshd } from './support/sshd.mjs';
import { expandGroup, invoke } from './support/page.mjs';
import { sftpPanes } from './support/sftp-panes.mjs';

const sha = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');
const parts = (dir) => readdirSync(dir).filter((n) => n.endsWith('.tidecrest-part'));

describe('links, skips, cancel and kept modes in the SFTP tab', { skip: !canRunSshd() && 'the test sshd needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;
  let server;
  let remoteHome;
  let account;

  // Made on the server's side as the test account, so that it may replace and remove them.
  const own = (path) => {
    lchownSync(path, account.uid, account.gid);
    return path;
  };
  const remoteDir = (name) => {
    const dir = join(remoteHome, name);
    mkdirSync(dir);
    return own(dir);
  };

  const { navigate, list, row, logStatuses, waitForStatus } = sftpPanes(() => page, () => server.id);
  const listed = (pane, path) => waitForStatus(pane, new RegExp(`^${path.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}  \\(\\d+개 항목\\)$`), `the ${pane} listing of ${path}`);

  const drawer = () => page.locator('.sftp-container.active [data-role="transfers"]');
  // A cancelled row stays listed to be sent again: a row is told by its direction too.
  const transferRow = (name, arrow) =>
    drawer()
      .locator('.sftp-transfer-row', { has: page.locator(`.sftp-transfer-name:text-is("${name}")`) })
      .filter({ has: page.locator(`.sftp-transfer-dir:text-is("${arrow}")`) });

  const answerOverwrite = async (choice) => {
    const dialog = page.locator('.overwrite-dialog.visible');
    await dialog.waitFor();
    await dialog.locator(`.confirm-actions button:text-is("${choice}")`).click();
    await page.waitForFunction(() => !document.querySelector('.overwrite-dialog:not(.visible)'));
  };
  const uploadSelected = async (names) => {
    for (const name of names) await row('local', name).click();
    await page.click('.sftp-container.active [data-role="local-bulk"] .sftp-bulk-btn.upload');
  };
  const downloadRow = async (name) => {
    await row('remote', name).click({ button: 'right' });
    await page.click('.context-menu .context-item:has-text("다운로드")');
  };

  before(async () => {
    sshd = await startSshd();
    remoteHome = realpathSync(sshd.home);
    account = { uid: statSync(remoteHome).uid, gid: statSync(remoteHome).gid };
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.goto(app.url);
    server = await invoke(page, 'db_add_server', {
      server: { name: 'files', host: 'LOCALHOST', port: sshd.port, user: sshd.user, auth_type: 'password', password: sshd.password },
    });
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    await expandGroup(page, 'null');
    await page.click(`.tree-item[data-server-id="${server.id}"]`);
    await page.click('#conn-btn-sftp');
    await page.waitForSelector('.sftp-container.active [data-role="remote-file-list"] .sftp-file-row');
    await logStatuses();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('a link to a folder carries the mark and opens as that folder in either pane, downloading nothing', async () => {
    const remote = remoteDir('linked');
    mkdirSync(join(remote, 'real'));
    writeFileSync(join(remote, 'real/inside.txt'), 'in');
    symlinkSync('real', join(remote, 'via'));
    own(join(remote, 'via'));
    const local = join(app.home, 'linked');
    mkdirSync(join(local, 'real'), { recursive: true });
    writeFileSync(join(local, 'real/mine.txt'), 'mine');
    symlinkSync(join(local, 'real'), join(local, 'via'));
    mkdirSync(join(app.home, 'Downloads'), { recursive: true });

    const cases = [
      { pane: 'remote', dir: remote, inside: 'inside.txt' },
      { pane: 'local', dir: local, inside: 'mine.txt' },
    ];
    for (const { pane, dir, inside } of cases) {
      await navigate(pane, dir);
      await listed(pane, dir);
      assert.equal(await row(pane, 'via').locator('.sftp-link-mark').textContent(), '↪', pane);
      assert.equal(await row(pane, 'via').locator('.sftp-file-icon.dir').count(), 1, `${pane}: a folder's icon`);
      assert.equal(await row(pane, 'real').locator('.sftp-link-mark').count(), 0, `${pane}: the folder itself is no link`);
      await row(pane, 'via').dblclick();
      await listed(pane, join(dir, 'via'));
      assert.deepEqual(await list(pane).locator('.sftp-file-label').allTextContents(), [inside], pane);
    }
    assert.deepEqual(readdirSync(join(app.home, 'Downloads')), []);
    assert.equal(await drawer().locator('.sftp-transfer-row').count(), 0, 'nothing was transferred');
  });

  test('a folder holding a link loop, a FIFO and a dangling link uploads its files and lists the three skips', async () => {
    const local = join(app.home, 'odd');
    mkdirSync(join(local, 'tree/sub'), { recursive: true });
    writeFileSync(join(local, 'tree/a.txt'), 'alpha');
    writeFileSync(join(local, 'tree/sub/b.txt'), 'beta');
    symlinkSync('..', join(local, 'tree/sub/loop'));
    execFileSync('mkfifo', [join(local, 'tree/pipe')]);
    symlinkSync(join(local, 'nowhere'), join(local, 'tree/sub/gone'));
    const remote = remoteDir('odd');
    await navigate('local', local);
    await listed('local', local);
    await navigate('remote', remote);
    await listed('remote', remote);

    await uploadSelected(['tree']);
    assert.equal(await waitForStatus('remote', /^\d+개 항목 업로드 완료$|업로드 실패/, 'the upload to end', 30000), '4개 항목 업로드 완료');
    assert.deepEqual(readdirSync(join(remote, 'tree')).sort(), ['a.txt', 'sub']);
    assert.deepEqual(readdirSync(join(remote, 'tree/sub')), ['b.txt']);
    assert.equal(readFileSync(join(remote, 'tree/sub/b.txt'), 'utf8'), 'beta');

    const skips = await drawer().locator('.sftp-transfer-row[data-state="skipped"] .sftp-transfer-state').allTextContents();
    assert.deepEqual(skips.sort(), ['건너뜀: gone (특수 파일)', '건너뜀: loop (폴더 링크)', '건너뜀: pipe (특수 파일)']);
    const done = drawer().locator('.sftp-transfer-row[data-state="done"] .sftp-transfer-name');
    await waitFor(async () => (await done.count()) === 2, 'both files shown done');
    assert.deepEqual((await done.allTextContents()).sort(), ['a.txt', 'b.txt']);
  });

  // Big enough to be still on its way while it is looked at; sparse, so cheap to make.
  const BIG = 2 * 1024 * 1024 * 1024;

  // Starts a transfer that replaces `old`, waits for its row to show a speed, cancels it from the
  // drawer, and checks the old target and its folder.
  const cancelRunning = async (name, arrow, start, target) => {
    const before = sha(target);
    await start();
    await answerOverwrite('덮어쓰기');
    const running = transferRow(name, arrow);
    await waitFor(async () => (await running.getAttribute('data-state')) === 'running', `${name} running`);
    const pace = await waitFor(async () => {
      const text = await running.locator('.sftp-transfer-pace').textContent();
      return /^\d+(\.\d)? (B|KB|MB|GB)\/s( · .+ 남음)?$/.test(text) && text;
    }, `a speed for ${name}`);
    assert.notEqual(await running.getAttribute('data-state'), 'done', `${name} still running at ${pace}`);
    // Held as long as a person holds it: the row is drawn again meanwhile, and the click must still count.
    await running.locator('.sftp-transfer-btn:text-is("취소")').click({ delay: 300 });
    await waitFor(async () => (await running.locator('.sftp-transfer-state').textContent()) === '취소됨', `${name} cancelled`, 20000);
    assert.equal(await running.getAttribute('data-state'), 'cancelled');
    assert.equal(await running.locator('.sftp-transfer-btn').textContent(), '다시 시도');
    assert.equal(sha(target), before, 'the old target is untouched');
    assert.deepEqual(parts(join(target, '..')), [], 'no temporary is left');
  };

  test('a download cancelled from the drawer keeps the old local file and leaves no temporary', async () => {
    const remote = remoteDir('cancel-down');
    writeFileSync(join(remote, 'huge.bin'), '');
    truncateSync(join(remote, 'huge.bin'), BIG);
    own(join(remote, 'huge.bin'));
    const local = join(app.home, 'cancel-down');
    mkdirSync(local);
    writeFileSync(join(local, 'huge.bin'), 'the old local bytes\n');
    await navigate('local', local);
    await listed('local', local);
    await navigate('remote', remote);
    await listed('remote', remote);
    await cancelRunning('huge.bin', '↓', () => downloadRow('huge.bin'), join(local, 'huge.bin'));
  });

  test('permission bits and modification times survive an upload and a download', async () => {
    const modes = { 'secret.key': 0o600, 'run.sh': 0o755 };
    const mtime = new Date('2021-03-04T05:06:07Z');
    const seconds = (path) => Math.floor(statSync(path).mtimeMs / 1000);
    const local = join(app.home, 'modes');
    const remote = remoteDir('modes');
    const back = join(app.home, 'modes-back');
    mkdirSync(local);
    mkdirSync(back);
    for (const [name, mode] of Object.entries(modes)) {
      writeFileSync(join(local, name), `${name}\n`);
      chmodSync(join(local, name), mode);
      utimesSync(join(local, name), mtime, mtime);
    }

    await navigate('local', local);
    await listed('local', local);
    await navigate('remote', remote);
    await listed('remote', remote);
    await uploadSelected(Object.keys(modes));
    await waitForStatus('remote', /^2개 항목 업로드 완료$/, 'the upload');
    await listed('remote', remote);

    await navigate('local', back);
    await listed('local', back);
    for (const name of Object.keys(modes)) {
      await downloadRow(name);
      await waitForStatus('local', new RegExp(`^다운로드 완료: ${name.replace('.', '\\.')}$`), `the download of ${name}`);
    }

    for (const [name, mode] of Object.entries(modes)) {
      for (const path of [join(remote, name), join(back, name)]) {
        assert.equal((statSync(path).mode & 0o777).toString(8), mode.toString(8), path);
        assert.equal(seconds(path), mtime.getTime() / 1000, path);
        assert.equal(readFileSync(path, 'utf8'), `${name}\n`, path);
      }
    }
    assert.deepEqual(parts(back), []);
  });
  // After the uploads above on the same connection: a cancel arrives with writes still in flight,
  // which must be let arrive before the file can be closed and its temporary removed.
  test('an upload cancelled from the drawer keeps the old remote file and leaves no temporary', async () => {
    const local = join(app.home, 'cancel-up');
    mkdirSync(local);
    writeFileSync(join(local, 'huge.bin'), '');
    truncateSync(join(local, 'huge.bin'), BIG);
    const remote = remoteDir('cancel-up');
    writeFileSync(join(remote, 'huge.bin'), 'the old remote bytes\n');
    own(join(remote, 'huge.bin'));
    await navigate('local', local);
    await listed('local', local);
    await navigate('remote', remote);
    await listed('remote', remote);
    await cancelRunning('huge.bin', '↑', () => uploadSelected(['huge.bin']), join(remote, 'huge.bin'));
  });
});
