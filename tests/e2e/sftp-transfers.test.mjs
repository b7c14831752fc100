// Transfers as a user starts them in an SFTP tab against the test sshd: folder uploads with the
// progress track, the question about taken names on every way in, folder downloads, rows dragged
// between the panes, files dropped from the desktop onto the tab and onto a terminal, and the
// transfers drawer with the end of a connection under a batch.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { chownSync, existsSync, mkdirSync, readFileSync, readdirSync, realpathSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { canRunSshd, startSshd } from './support/sshd.mjs';
import { expandGroup, fillServerDialog, invoke, waitForTerminalText } from './support/page.mjs';
import { sftpPanes } from './support/sftp-panes.mjs';

const sha = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

// Every file below `root` (hidden ones too), by relative path, with its checksum.
function treeSums(root) {
  const out = {};
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const p = join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else out[relative(root, p)] = sha(p);
    }
  };
  walk(root);
  return out;
}

function writeTree(root, files, owner) {
  for (const [rel, content] of Object.entries(files)) {
    const path = join(root, rel);
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, content);
  }
  if (owner) {
    const own = (p) => {
      chownSync(p, owner.uid, owner.gid);
      if (statSync(p).isDirectory()) for (const n of readdirSync(p)) own(join(p, n));
    };
    own(root);
  }
}

describe('transfers in the SFTP tab', { skip: !canRunSshd() && 'the test sshd needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;
  let server;
  let remoteHome;
  let account;

  const panes = sftpPanes(() => page, () => server.id);
  const { navigate, row, status, logStatuses } = panes;
  // A finished upload lists its folder again: the wait lasts until that listing is drawn, so the
  // next step does not race a listing from before it.
  const waitForStatus = async (pane, pattern, what, timeoutMs = 20000) => {
    const taken = await panes.waitForStatus(pane, pattern, what, timeoutMs);
    if (pane === 'remote' && /업로드 완료$/.test(taken)) {
      await panes.waitForStatus('remote', /개 항목\)$/, `${what}: the new listing`, timeoutMs);
    }
  };

  // Records every text an element of the shown tab takes, from now on.
  const recordTexts = (role) =>
    page.evaluate((r) => {
      const el = document.querySelector(`.sftp-container.active [data-role="${r}"]`);
      const seen = [el.textContent];
      new MutationObserver(() => seen.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
      window.__seen = window.__seen ?? {};
      window.__seen[r] = seen;
    }, role);
  const recorded = (role) => page.evaluate((r) => window.__seen[r], role);

  const openSftpTab = async () => {
    await page.click(`.tree-item[data-server-id="${server.id}"]`);
    await page.click('#conn-btn-sftp');
    await page.waitForSelector('.sftp-container.active [data-role="remote-file-list"] .sftp-file-row');
  };

  const deliverDrop = (payload) =>
    page.evaluate((p) => window.__TIDECREST__.__deliver([{ event: 'file-drop', payload: p }]), payload);
  const centerOf = async (selector) => {
    const box = await page.locator(selector).boundingBox();
    return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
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
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    await page.click('#btn-add-server');
    await fillServerDialog(page, { name: 'files', groupId: null, host: 'LOCALHOST', port: sshd.port, user: sshd.user, password: sshd.password });
    await page.click('#btn-modal-save');
    await page.waitForSelector('#modal-overlay.hidden', { state: 'attached' });
    server = (await invoke(page, 'db_get_servers')).find((s) => s.name === 'files');
    await expandGroup(page, 'null');
    await openSftpTab();
    await logStatuses();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('a folder tree uploads folders first, leaves dot-files behind, and the track reaches 100 %', async () => {
    const local = join(app.home, 'up');
    writeTree(local, {
      'proj/a.txt': 'alpha\n',
      'proj/.env': 'SECRET=1\n',
      'proj/sub/b.txt': 'beta\n',
      'proj/sub/.cache/x': 'x',
      'proj/sub/deeper/c.bin': randomBytes(700 * 1024),
    });
    await navigate('local', local);
    await navigate('remote', remoteHome);
    await recordTexts('remote-status');
    await recordTexts('remote-progress-pct');

    await row('local', 'proj').click();
    await page.click('.sftp-container.active [data-role="local-bulk"] .sftp-bulk-btn.upload');
    await waitForStatus('remote', /개 항목 업로드 완료|업로드 실패/, 'the upload to end');
    await row('remote', 'proj').waitFor();

    const statuses = await recorded('remote-status');
    assert.ok(statuses.includes('6개 항목 업로드 완료'), statuses.join(' | '));
    const made = statuses.filter((s) => s.startsWith('폴더 생성 중: '));
    assert.deepEqual(made, ['폴더 생성 중: proj', '폴더 생성 중: sub', '폴더 생성 중: deeper']);
    const firstSend = statuses.findIndex((s) => s.startsWith('업로드 중... ('));
    assert.ok(firstSend > statuses.lastIndexOf('폴더 생성 중: deeper'), 'every folder exists before the first file');
    const sent = statuses.filter((t) => t.startsWith('업로드 중... ('));
    assert.deepEqual(sent.map((t) => t.replace(/^업로드 중... \(\d\/3\) {2}/, '')).sort(), ['a.txt', 'b.txt', 'c.bin']);
    assert.deepEqual(sent.map((t) => t.match(/\((\d)\/3\)/)[1]), ['1', '2', '3']);
    const pcts = await recorded('remote-progress-pct');
    assert.equal(pcts.at(-1), '100%');
    assert.ok(pcts.some((p) => /^([1-9]|[1-9]\d)%$/.test(p)), `a value in flight: ${pcts.join(' ')}`);
    await waitFor(() => page.locator('.sftp-container.active [data-role="remote-progress"]').evaluate((el) => el.classList.contains('hidden')), 'the track to hide');

    assert.deepEqual(treeSums(join(remoteHome, 'proj')), {
      'a.txt': sha(join(local, 'proj/a.txt')),
      'sub/b.txt': sha(join(local, 'proj/sub/b.txt')),
      'sub/deeper/c.bin': sha(join(local, 'proj/sub/deeper/c.bin')),
    });
    assert.equal(await row('local', 'proj').evaluate((el) => el.classList.contains('selected')), false, 'the selection is cleared');
  });

  // Answers the question about a taken name; `name` is the name asked about, or a pattern.
  const answerOverwrite = async (name, choice, { all = false } = {}) => {
    const dialog = page.locator('.overwrite-dialog.visible');
    await dialog.waitFor();
    const text = await dialog.locator('.confirm-msg').textContent();
    if (name instanceof RegExp) assert.match(text, name);
    else assert.equal(text, `"${name}" 파일이 이미 있습니다.`);
    assert.deepEqual(await dialog.locator('.confirm-actions button').allTextContents(), ['건너뛰기', '이름 바꾸기', '덮어쓰기']);
    if (all) await dialog.locator('.overwrite-all-box').check();
    await dialog.locator(`.confirm-actions button:text-is("${choice}")`).click();
    await page.waitForFunction(() => !document.querySelector('.overwrite-dialog:not(.visible)'));
    return text;
  };
  const read = (path) => readFileSync(path, 'utf8');

  // Rows dragged from one pane onto a row of the other, with the mark awaited on the way.
  const dragRows = async (fromPane, fromName, toPane, toName) => {
    const from = await row(fromPane, fromName).boundingBox();
    const to = await row(toPane, toName).boundingBox();
    await page.mouse.move(from.x + 30, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + from.height / 2 + 10, { steps: 3 });
    await page.mouse.move(to.x + 30, to.y + to.height / 2, { steps: 8 });
    // A listing that lands late draws the rows anew; the mark comes back with the next movement.
    let nudge = 0;
    await waitFor(async () => {
      if (await row(toPane, toName).evaluate((el) => el.classList.contains('sftp-drop-hover'))) return true;
      await page.mouse.move(to.x + 30 + (++nudge % 2), to.y + to.height / 2);
      return false;
    }, `the row ${toName} marked as the drop target`);
    await page.mouse.up();
  };

  test('every way of sending asks about a taken name: skip keeps, rename numbers, "모두 적용" answers the rest', async () => {
    const local = join(app.home, 'clash');
    const remote = join(remoteHome, 'clash');
    writeTree(local, { 'a.txt': 'new a', 'b.txt': 'new b', 'c.txt': 'new c' });
    writeTree(remote, { 'a.txt': 'old a', 'b.txt': 'old b', 'c.txt': 'old c' }, account);

    // The upload button, kept beside the old file under a numbered name.
    await navigate('remote', remote);
    await page.click('.sftp-container.active [data-action="upload"]');
    await page.fill('.confirm-overlay .prompt-input', join(local, 'a.txt'));
    await page.click('.confirm-overlay .confirm-ok');
    await answerOverwrite('a.txt', '이름 바꾸기');
    await waitForStatus('remote', /^1개 항목 업로드 완료$/, 'the renamed upload');
    assert.equal(read(join(remote, 'a (1).txt')), 'new a');
    assert.equal(read(join(remote, 'a.txt')), 'old a');

    // Three rows dragged onto the folder's row: the folder's own listing is asked, one answer
    // for all of the rest.
    await navigate('local', local);
    await navigate('remote', remoteHome);
    for (const name of ['a.txt', 'b.txt', 'c.txt']) await row('local', name).click();
    await dragRows('local', 'b.txt', 'remote', 'clash');
    await answerOverwrite('a.txt', '덮어쓰기');
    await answerOverwrite('b.txt', '건너뛰기', { all: true });
    await waitForStatus('remote', /^1개 항목 업로드 완료$/, 'the dragged upload');
    assert.equal(await page.locator('.overwrite-dialog').count(), 0, 'c.txt was not asked about');
    assert.deepEqual([read(join(remote, 'a.txt')), read(join(remote, 'b.txt')), read(join(remote, 'c.txt'))], ['new a', 'old b', 'old c']);

    // A desktop drop onto the pane.
    await navigate('remote', remote);
    const at = await centerOf('.sftp-container.active [data-role="remote-file-list"]');
    await deliverDrop({ kind: 'drop', ...at, paths: [join(local, 'b.txt')] });
    await answerOverwrite('b.txt', '이름 바꾸기');
    await waitForStatus('remote', /^1개 항목 업로드 완료$/, 'the dropped upload');
    assert.equal(read(join(remote, 'b (1).txt')), 'new b');
    assert.equal(read(join(remote, 'b.txt')), 'old b');

    // A file downloaded into the local pane's folder.
    await row('remote', 'c.txt').click({ button: 'right' });
    await page.click('.context-menu .context-item:has-text("다운로드")');
    await answerOverwrite('c.txt', '이름 바꾸기');
    await waitForStatus('local', /^다운로드 완료: c \(1\)\.txt$/, 'the renamed download');
    assert.equal(read(join(local, 'c (1).txt')), 'old c');
    assert.equal(read(join(local, 'c.txt')), 'new c');

    // A folder merges into the local folder of its name; its files are asked about as one batch.
    writeTree(join(remoteHome, 'merge'), { 'x.txt': 'remote x', 'y.txt': 'remote y', 'sub/z.txt': 'remote z' }, account);
    const target = join(app.home, 'merge-here');
    writeTree(target, { 'merge/x.txt': 'local x', 'merge/sub/z.txt': 'local z' });
    await navigate('local', target);
    await navigate('remote', remoteHome);
    await row('remote', 'merge').click({ button: 'right' });
    await page.click('.context-menu .context-item:has-text("다운로드")');
    await answerOverwrite(/^"[xz]\.txt" 파일이 이미 있습니다\.$/, '덮어쓰기', { all: true });
    await waitForStatus('remote', /^5개 항목 다운로드 완료$/, 'the merged download');
    assert.deepEqual(treeSums(join(target, 'merge')), treeSums(join(remoteHome, 'merge')));

    // The downloads folder: a double-click asks too.
    mkdirSync(join(app.home, 'Downloads'), { recursive: true });
    writeFileSync(join(app.home, 'Downloads/c.txt'), 'mine');
    await navigate('remote', remote);
    await row('remote', 'c.txt').dblclick();
    await answerOverwrite('c.txt', '이름 바꾸기');
    const notice = page.locator('.download-toast.visible');
    await notice.waitFor();
    assert.equal(await notice.locator('.download-toast-name').textContent(), 'c (1).txt');
    assert.equal(read(join(app.home, 'Downloads/c (1).txt')), 'old c');
    assert.equal(read(join(app.home, 'Downloads/c.txt')), 'mine');
    await notice.locator('.download-toast-close').click();
    await page.locator('.download-toast').waitFor({ state: 'detached' });
  });

  test('a remote folder downloads into the local pane\'s folder with the same bytes', async () => {
    const remote = join(remoteHome, 'site');
    writeTree(remote, {
      'index.html': '<h1>hi</h1>\n',
      '.htaccess': 'deny from all\n',
      'img/logo.png': randomBytes(300 * 1024),
      'img/empty.txt': '',
      'deep/er/x.dat': randomBytes(5000),
    }, account);
    const target = join(app.home, 'downloads-here');
    mkdirSync(target);
    await navigate('local', target);
    await navigate('remote', remoteHome);

    await row('remote', 'site').click({ button: 'right' });
    await page.click('.context-menu .context-item:has-text("다운로드")');
    await waitForStatus('remote', /개 항목 다운로드 완료|다운로드 실패/, 'the download to end');
    // Four folders and five files; the local pane then lists its folder again.
    assert.equal(await status('remote').textContent(), '9개 항목 다운로드 완료');
    assert.deepEqual(treeSums(join(target, 'site')), treeSums(remote));
    await row('local', 'site').waitFor();
  });

  test('the upload button sends a chosen file; a double-clicked file lands in Downloads with the notice', async () => {
    const local = join(app.home, 'single');
    writeTree(local, { 'report.pdf': randomBytes(90 * 1024) });
    mkdirSync(join(app.home, 'Downloads'), { recursive: true });
    const dest = join(remoteHome, 'single');
    mkdirSync(dest);
    chownSync(dest, account.uid, account.gid);
    await navigate('remote', dest);

    // A browser page cannot see local paths: the path is typed where the desktop shows its dialog.
    await page.click('.sftp-container.active [data-action="upload"]');
    await page.fill('.confirm-overlay .prompt-input', join(local, 'report.pdf'));
    await page.click('.confirm-overlay .confirm-ok');
    await waitForStatus('remote', /^1개 항목 업로드 완료$/, 'the chosen file to upload');
    assert.equal(sha(join(dest, 'report.pdf')), sha(join(local, 'report.pdf')));

    await row('remote', 'report.pdf').dblclick();
    const notice = page.locator('.download-toast.visible');
    await notice.waitFor();
    assert.equal(await notice.locator('.download-toast-title').textContent(), '다운로드 완료');
    assert.equal(await notice.locator('.download-toast-name').textContent(), 'report.pdf');
    assert.equal(await notice.locator('#toast-open-folder').textContent(), '폴더 열기');
    assert.equal(await status('remote').textContent(), '다운로드 완료: report.pdf');
    assert.equal(sha(join(app.home, 'Downloads/report.pdf')), sha(join(local, 'report.pdf')));
    await notice.locator('.download-toast-close').click();
    await page.locator('.download-toast').waitFor({ state: 'detached' });
  });

  test('three selected rows dragged onto a folder row of the other pane all land in that folder', async () => {
    const local = join(app.home, 'drag');
    writeTree(local, { 'one.txt': '1', 'two.txt': '22', 'three.txt': '333', 'stay.txt': 'no' });
    mkdirSync(join(remoteHome, 'inbox'));
    chownSync(join(remoteHome, 'inbox'), account.uid, account.gid);
    await navigate('local', local);
    await navigate('remote', remoteHome);

    for (const name of ['one.txt', 'two.txt', 'three.txt']) await row('local', name).click();
    const from = await row('local', 'two.txt').boundingBox();
    const to = await row('remote', 'inbox').boundingBox();
    await page.mouse.move(from.x + 30, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + from.height / 2 + 10, { steps: 3 });
    assert.equal(await page.textContent('.sftp-drag-ghost'), '3개 항목');
    await page.mouse.move(to.x + 30, to.y + to.height / 2, { steps: 8 });
    // A listing that lands late (the last test's transfer refreshes the pane) draws the rows
    // anew; the mark comes back with the next movement over the row.
    let nudge = 0;
    await waitFor(async () => {
      if (await row('remote', 'inbox').evaluate((el) => el.classList.contains('sftp-drop-hover'))) return true;
      await page.mouse.move(to.x + 30 + (++nudge % 2), to.y + to.height / 2);
      return false;
    }, 'the folder row marked as the drop target');
    await page.mouse.up();
    assert.equal(await page.locator('.sftp-drag-ghost').count(), 0);

    await waitForStatus('remote', /^3개 항목 업로드 완료$/, 'the dragged upload');
    assert.deepEqual(readdirSync(join(remoteHome, 'inbox')).sort(), ['one.txt', 'three.txt', 'two.txt']);
    assert.equal(readFileSync(join(remoteHome, 'inbox/three.txt'), 'utf8'), '333');
  });

  test('files dropped from the desktop onto the tab upload into its remote folder', async () => {
    const local = join(app.home, 'desk');
    writeTree(local, { 'note.md': '# note\n', 'pics/p1.jpg': randomBytes(2048), 'pics/.DS_Store': 'x' });
    const dest = join(remoteHome, 'dropped');
    mkdirSync(dest);
    chownSync(dest, account.uid, account.gid);
    await navigate('remote', dest);

    const at = await centerOf('.sftp-container.active [data-role="remote-file-list"]');
    await deliverDrop({ kind: 'enter', ...at });
    await page.waitForSelector('.sftp-container.active .sftp-drop-overlay.active');
    await deliverDrop({ kind: 'leave' });
    await page.waitForSelector('.sftp-container.active .sftp-drop-overlay:not(.active)', { state: 'attached' });
    await deliverDrop({ kind: 'drop', ...at, paths: [join(local, 'note.md'), join(local, 'pics')] });

    await waitForStatus('remote', /^3개 항목 업로드 완료$/, 'the dropped upload');
    assert.deepEqual(treeSums(dest), { 'note.md': sha(join(local, 'note.md')), 'pics/p1.jpg': sha(join(local, 'pics/p1.jpg')) });
    await row('remote', 'pics').waitFor();
  });

  test('a drop onto a terminal of a server without an SFTP tab uploads into the shell\'s directory', async () => {
    const workDir = join(remoteHome, 'work dir');
    mkdirSync(workDir);
    chownSync(workDir, account.uid, account.gid);
    await page.click('.sftp-tab.active .tab-close');
    await waitFor(async () => (await page.locator('.sftp-tab').count()) === 0, 'the SFTP tab to close');

    await page.click(`.tree-item[data-server-id="${server.id}"]`);
    await page.click('#conn-btn-terminal');
    await waitForTerminalText(page, /^\$\s*$/m, 'the remote prompt');
    await page.keyboard.type("cd 'work dir' && echo in-$((6*7))\n");
    await waitForTerminalText(page, /^in-42$/m, 'the cd to finish');

    const local = join(app.home, 'to-terminal');
    writeTree(local, { 'deploy.sh': 'echo deploy\n', 'conf/app.ini': '[app]\n' });
    const at = await centerOf('.xterm-instance.active');
    await deliverDrop({ kind: 'enter', ...at });
    await page.waitForSelector('.xterm-instance.active .term-drop-overlay.active');
    await deliverDrop({ kind: 'drop', ...at, paths: [join(local, 'deploy.sh'), join(local, 'conf')] });
    assert.equal(await page.locator('.term-drop-overlay.active').count(), 0);

    const notice = page.locator('.sftp-toast');
    await waitFor(async () => /완료 → |실패/.test((await notice.textContent().catch(() => '')) ?? ''), 'the notice to end', 30000);
    assert.equal(await notice.locator('.upload-notice-name').textContent(), `완료 → ${workDir}`);
    assert.equal(await notice.locator('.upload-notice-pct').textContent(), '100%');
    assert.deepEqual(treeSums(workDir), { 'deploy.sh': sha(join(local, 'deploy.sh')), 'conf/app.ini': sha(join(local, 'conf/app.ini')) });
    assert.equal(await page.locator('.sftp-tab').count(), 0, 'no tab was opened for it');
    assert.equal(existsSync(join(remoteHome, 'deploy.sh')), false);

    // The same file once more: the shell's directory is asked about like any other target.
    writeFileSync(join(local, 'deploy.sh'), 'echo deploy v2\n');
    await deliverDrop({ kind: 'drop', ...at, paths: [join(local, 'deploy.sh')] });
    await answerOverwrite('deploy.sh', '이름 바꾸기');
    await waitFor(async () => /완료 → |실패/.test((await notice.textContent().catch(() => '')) ?? ''), 'the second notice to end', 30000);
    assert.equal(await notice.locator('.upload-notice-name').textContent(), `완료 → ${workDir}`);
    assert.equal(read(join(workDir, 'deploy (1).sh')), 'echo deploy v2\n');
    assert.equal(read(join(workDir, 'deploy.sh')), 'echo deploy\n');
  });

  test('a drop onto a terminal whose server has an SFTP tab reports a refused upload as failed', async () => {
    // Two SFTP tabs, neither shown: the drop belongs to the terminal, whose server has one of them.
    await page.click('#btn-add-server');
    await fillServerDialog(page, { name: 'files-b', groupId: null, host: 'LOCALHOST', port: sshd.port, user: sshd.user, password: sshd.password });
    await page.click('#btn-modal-save');
    await page.waitForSelector('#modal-overlay.hidden', { state: 'attached' });
    const other = (await invoke(page, 'db_get_servers')).find((s) => s.name === 'files-b');
    await openSftpTab();
    await page.click(`.tree-item[data-server-id="${other.id}"]`);
    await page.click('#conn-btn-sftp');
    await page.waitForSelector(`.sftp-container.active[data-sftp-id="${other.id}"] [data-role="remote-file-list"] .sftp-file-row`);
    await page.click('.tab:not(.sftp-tab)');
    await page.keyboard.type('cd / && echo at-$((2*3))-root\n');
    await waitForTerminalText(page, /^at-6-root$/m, 'the cd to the root');

    // The notice of the drop before fades on its own; until then it would answer for this one.
    await waitFor(async () => (await page.locator('.sftp-toast').count()) === 0, 'the earlier notice to go', 10000);
    const local = join(app.home, 'refused');
    writeTree(local, { 'nope.txt': 'x' });
    const at = await centerOf('.xterm-instance.active');
    await deliverDrop({ kind: 'drop', ...at, paths: [join(local, 'nope.txt')] });
    const notice = page.locator('.sftp-toast');
    await waitFor(async () => /완료 → |실패/.test((await notice.textContent().catch(() => '')) ?? ''), 'the notice to end', 30000);
    assert.match(await notice.textContent(), /^업로드 실패: /);
    assert.equal(await notice.evaluate((el) => el.classList.contains('sftp-toast-error')), true);
    assert.equal(existsSync('/nope.txt'), false);

    // The tab went back to the folder it showed.
    await page.click(`.sftp-tab[data-sftp-id="${server.id}"]`);
    assert.equal(await page.evaluate(async (id) => (await import('/workspace/state.js')).state.sftpTabs.get(id).currentPath, server.id), '/');
    assert.match(await status('remote').textContent(), /^업로드 실패: /);
  });

  test('the drawer lists a running batch, the tab counts it, and closing the tab asks first', async () => {
    const tabButton = page.locator(`.sftp-tab[data-sftp-id="${server.id}"]`);
    await tabButton.click();
    const dest = join(remoteHome, 'big');
    mkdirSync(dest);
    chownSync(dest, account.uid, account.gid);
    await navigate('remote', dest);
    // Large enough to be still on its way while the page is looked at; sparse, so cheap to make.
    const local = join(app.home, 'big');
    mkdirSync(local);
    const names = ['big-1.bin', 'big-2.bin', 'big-3.bin', 'big-4.bin'];
    for (const name of names) {
      writeFileSync(join(local, name), '');
      truncateSync(join(local, name), 512 * 1024 * 1024);
    }
    const at = await centerOf('.sftp-container.active [data-role="remote-file-list"]');
    await deliverDrop({ kind: 'drop', ...at, paths: names.map((n) => join(local, n)) });

    const drawer = page.locator('.sftp-container.active [data-role="transfers"]');
    const running = drawer.locator('.sftp-transfer-row[data-state="running"]');
    await running.waitFor();
    assert.equal(await drawer.isVisible(), true, 'the drawer opens with the batch');
    assert.equal(await running.locator('.sftp-transfer-state').textContent(), '전송 중');
    assert.equal(await running.locator('.sftp-transfer-dir').textContent(), '↑');
    assert.equal(await running.locator('.sftp-transfer-size').textContent(), '512.0 MB');
    assert.equal(await running.locator('.sftp-transfer-btn').textContent(), '취소');
    const seen = await page.evaluate((id) => {
      const rows = [...document.querySelectorAll('.sftp-container.active .sftp-transfer-row')];
      return {
        names: rows.map((r) => r.querySelector('.sftp-transfer-name').textContent),
        states: rows.map((r) => r.querySelector('.sftp-transfer-state').textContent),
        unfinished: rows.filter((r) => ['waiting', 'running'].includes(r.dataset.state)).length,
        badge: document.querySelector(`.sftp-tab[data-sftp-id="${id}"] .tab-transfer-badge`)?.textContent,
      };
    }, server.id);
    // The refused file of the test before stays listed, to be retried.
    assert.deepEqual(seen.names, ['nope.txt', ...names]);
    assert.match(seen.states[0], /^실패: /);
    assert.equal(await drawer.locator('.sftp-transfer-row[data-state="failed"] .sftp-transfer-btn').textContent(), '다시 시도');
    assert.ok(seen.states.includes('대기'), seen.states.join(', '));
    assert.equal(seen.badge, String(seen.unfinished), 'the badge counts what is not finished');

    // Closed and opened again from the pane's button.
    await drawer.locator('[data-role="transfers-close"]').click();
    assert.equal(await drawer.isVisible(), false);
    await page.click('.sftp-container.active [data-action="transfers"]');
    assert.equal(await drawer.isVisible(), true);

    // A waiting file cancelled ends at once, and may be sent again.
    const last = drawer.locator('.sftp-transfer-row', { has: page.locator('.sftp-transfer-name:text-is("big-4.bin")') });
    const lastState = () => last.locator('.sftp-transfer-state').textContent();
    assert.equal(await lastState(), '대기');
    await last.locator('.sftp-transfer-btn:text-is("취소")').click();
    await waitFor(async () => (await lastState()) === '취소됨', 'the waiting file cancelled');
    await last.locator('.sftp-transfer-btn:text-is("다시 시도")').click();
    await waitFor(async () => ['대기', '전송 중'].includes(await lastState()), 'the file queued again');

    await tabButton.locator('.tab-close').click();
    const question = page.locator('.confirm-overlay.visible .confirm-msg');
    await question.waitFor();
    assert.match(await question.textContent(), /^전송 중인 파일이 [1-4]개 있습니다\. 취소하고 닫을까요\?$/);
    await page.click('.confirm-overlay.visible button:text-is("취소")');
    await page.locator('.confirm-overlay').waitFor({ state: 'detached' });
    assert.equal(await tabButton.count(), 1, 'kept');

    await tabButton.locator('.tab-close').click();
    await question.waitFor();
    await page.click('.confirm-overlay.visible button:text-is("취소하고 닫기")');
    await tabButton.waitFor({ state: 'detached' });

    // The closed tab cancelled its files: the one on its way took its hidden temporary with it.
    await waitFor(() => readdirSync(dest).every((n) => !n.endsWith('.tidecrest-part')), 'the temporaries to go', 30000);

    // Again in a new tab, over a file of the same name; then the connection ends under the
    // batch: every file not finished shows failed, and the tab offers to connect again.
    writeFileSync(join(dest, 'big-1.bin'), 'old');
    chownSync(join(dest, 'big-1.bin'), account.uid, account.gid);
    await openSftpTab();
    await navigate('remote', dest);
    await deliverDrop({ kind: 'drop', ...at, paths: names.map((n) => join(local, n)) });
    await answerOverwrite('big-1.bin', '덮어쓰기', { all: true });
    await running.waitFor();
    await invoke(page, 'sftp_disconnect', { id: server.id });
    await page.locator('.sftp-container.active [data-role="dead-link"]').waitFor();
    await waitFor(async () => (await drawer.locator('.sftp-transfer-row[data-state="failed"]').count()) >= 1, 'the files failed');
    const after = await page.evaluate(() =>
      [...document.querySelectorAll('.sftp-container.active .sftp-transfer-row')].map((r) => [r.dataset.state, r.querySelector('.sftp-transfer-state').textContent]),
    );
    assert.ok(after.every(([st]) => st === 'failed' || st === 'done'), JSON.stringify(after));
    assert.ok(after.some(([, text]) => text === '실패: 연결이 끊어져 전송하지 못했습니다'), JSON.stringify(after));
    await waitFor(async () => (await tabButton.locator('.tab-transfer-badge').count()) === 0, 'the count to go');
    // Nothing left running: the tab closes without a question.
    await tabButton.locator('.tab-close').click();
    await tabButton.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.confirm-overlay').count(), 0);
    rmSync(local, { recursive: true, force: true });
  });
});
