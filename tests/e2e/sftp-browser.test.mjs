// The file browser tab against the test sshd: opening it from the tree, moving around the
// server's folders, the folder operations, selections, a terminal opened in a folder, and the end
// of its connection.
import assert from 'node:assert/strict';
import { chownSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { canRunSshd, startSshd } from './support/sshd.mjs';
import { expandGroup, invoke, waitForTerminalText } from './support/page.mjs';

describe('file browser tab', { skip: !canRunSshd() && 'the test sshd needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;
  let server;
  let work; // a folder of the test account, made afresh for this run
  let owner; // the test account's uid and gid, for files made here as root

  // Files and folders made here belong to the test account, so that it may change them.
  const make = (rel, content = null) => {
    const path = join(work, rel);
    if (content === null) mkdirSync(path);
    else writeFileSync(path, content);
    chownSync(path, owner.uid, owner.gid);
    return path;
  };

  const remoteList = '.sftp-container.active [data-role="remote-file-list"]';
  const remoteStatus = '.sftp-container.active [data-role="remote-status"]';
  const rowNames = () => page.locator(`${remoteList} .sftp-file-label`).allTextContents();
  const row = (name) => page.locator(`${remoteList} .sftp-file-row:has(.sftp-file-label:text-is("${name}"))`);
  const crumbs = () => page.locator('.sftp-container.active [data-role="remote-breadcrumb"] .sftp-crumb').allTextContents();
  const listed = (path) =>
    waitFor(async () => (await page.textContent(remoteStatus)).startsWith(`${path}  (`), `the listing of ${path}`);

  async function openFromTreeMenu() {
    await expandGroup(page, 'null');
    await page.click(`.tree-item[data-server-id="${server.id}"]`, { button: 'right' });
    await page.click('#context-menu .context-item:has-text("SFTP 연결")');
  }

  async function goTo(path) {
    await page.evaluate(async ([id, p]) => (await import('/files/browser-view.js')).sftpNavigate(id, p), [server.id, path]);
    await listed(path);
  }

  before(async () => {
    sshd = await startSshd();
    owner = statSync(sshd.home);
    work = mkdtempSync(join(sshd.home, 'browser-'));
    chownSync(work, owner.uid, owner.gid);
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    server = await invoke(page, 'db_add_server', {
      server: { name: 'files', host: 'LOCALHOST', port: sshd.port, user: sshd.user, auth_type: 'password', password: sshd.password },
    });
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('the tree menu opens the tab at the root; crumbs and the up button move around', async () => {
    await openFromTreeMenu();
    await page.waitForSelector(`.tab.sftp-tab.active .tab-user-badge:text-is("${sshd.user}")`);
    await listed('/');
    assert.ok((await rowNames()).includes('tmp'));
    assert.ok(await page.isDisabled('.sftp-container.active [data-action="remote-up"]'), 'no way up from the root');
    // The local pane shows the program's home folder.
    const localStatus = await page.textContent('.sftp-container.active [data-role="local-status"]');
    assert.match(localStatus, new RegExp(`^${app.home}  \\(\\d+개 항목\\)$`));

    const parts = work.split('/').filter(Boolean);
    let path = '';
    for (const name of parts) {
      await row(name).dblclick();
      path += `/${name}`;
      await listed(path);
    }
    assert.deepEqual(await crumbs(), ['/', ...parts]);
    assert.equal(await page.locator('.sftp-container.active [data-role="remote-breadcrumb"] .sftp-crumb-sep').count(), parts.length);

    await page.click(`.sftp-container.active [data-role="remote-breadcrumb"] .sftp-crumb:text-is("${parts[0]}")`);
    await listed(`/${parts[0]}`);
    assert.deepEqual(await crumbs(), ['/', parts[0]]);
    await page.click('.sftp-container.active [data-action="remote-up"]');
    await listed('/');
    assert.ok(await page.isDisabled('.sftp-container.active [data-action="remote-up"]'));
  });

  test('a refused login shows the failure in the remote pane; the tab stays until closed', async () => {
    const wrong = await invoke(page, 'db_add_server', {
      server: { name: 'wrong', host: 'LOCALHOST', port: sshd.port, user: sshd.user, auth_type: 'password', password: 'not-it' },
    });
    await page.evaluate(async (s) => (await import('/files/sftp-tab.js')).openSftpTab(s), wrong);
    const status = await page.textContent(remoteStatus);
    assert.match(status, /^연결 실패: .*Authentication failed/);
    const message = page.locator(`${remoteList} .sftp-list-message.error`);
    assert.equal(await message.textContent(), status.slice('연결 실패: '.length));
    assert.equal(await page.locator('.sftp-tab').count(), 2);
    await page.click(`.sftp-tab[data-sftp-id="${wrong.id}"] .tab-close`);
    assert.equal(await page.locator('.sftp-tab').count(), 1);
    await page.waitForSelector(`.sftp-tab.active[data-sftp-id="${server.id}"]`);
  });

  test('an unreadable folder leaves the pane on the folder it showed, with the toast', async () => {
    mkdirSync(join(work, 'locked'), { mode: 0o700 });
    await goTo(work);
    await row('locked').dblclick();
    const toast = page.locator('.sftp-toast-error');
    await toast.waitFor();
    assert.equal(await toast.textContent(), `접근 거부: ${work}/locked`);
    await waitFor(async () => (await rowNames()).includes('locked'), 'the folder listed again');
    assert.equal(await page.textContent(remoteStatus), `접근 거부: ${work}/locked`);
    assert.equal((await crumbs()).at(-1), work.split('/').at(-1));
    rmSync(join(work, 'locked'), { recursive: true });
  });

  test('new folder, rename (the same name does nothing), and deleting a folder tree', async () => {
    await goTo(work);
    await page.click('.sftp-container.active [data-action="mkdir"]');
    await page.waitForSelector('#mkdir-modal:not(.hidden)');
    assert.equal(await page.inputValue('#mkdir-input'), '새폴더');
    await page.fill('#mkdir-input', '   ');
    await page.click('#mkdir-modal .name-ok');
    assert.ok(await page.isVisible('#mkdir-modal'), 'a blank name keeps the dialog open');
    await page.fill('#mkdir-input', 'made');
    await page.press('#mkdir-input', 'Enter');
    await row('made').waitFor();
    assert.ok(statSync(join(work, 'made')).isDirectory());

    await row('made').hover();
    await row('made').locator('[data-act="rename"]').click();
    await page.waitForSelector('#rename-modal:not(.hidden)');
    assert.equal(await page.inputValue('#rename-input'), 'made');
    await page.press('#rename-input', 'Enter');
    await page.waitForSelector('#rename-modal.hidden', { state: 'attached' });
    assert.deepEqual(readdirSync(work), ['made']);

    await row('made').hover();
    await row('made').locator('[data-act="rename"]').click();
    await page.fill('#rename-input', 'renamed');
    await page.click('#rename-modal .name-ok');
    await row('renamed').waitFor();
    assert.deepEqual(readdirSync(work), ['renamed']);

    make('renamed/a');
    make('renamed/a/b');
    make('renamed/a/b/deep.txt', 'x');
    make('renamed/top.txt', 'y');
    await row('renamed').hover();
    await row('renamed').locator('[data-act="delete"]').click();
    const msg = page.locator('.confirm-overlay .confirm-msg');
    await msg.waitFor();
    assert.equal(await msg.innerHTML(), '[원격] "renamed"을(를) 삭제하시겠습니까?<br>폴더 내 모든 파일이 삭제됩니다.');
    await page.click('.confirm-overlay .confirm-ok');
    // The list shows a loading line while it is read again: wait for the new listing itself.
    await waitFor(async () => /\(0개 항목\)$/.test(await page.textContent(remoteStatus)), 'the emptied folder listed');
    assert.deepEqual(await rowNames(), []);
    assert.equal(existsSync(join(work, 'renamed')), false);
  });

  test('selection: clicks add, a shift drag adds a range, the rubber band replaces, a bare press clears', async () => {
    for (const n of [1, 2, 3, 4, 5, 6]) make(`f${n}`, String(n));
    await goTo(work);
    const selected = () => page.locator(`${remoteList} .sftp-file-row.selected .sftp-file-label`).allTextContents();
    const bulkCount = '.sftp-container.active [data-role="remote-bulk"] .sftp-bulk-count';

    await row('f1').click();
    assert.deepEqual(await selected(), ['f1']);
    assert.equal(await page.textContent(bulkCount), '1개 선택');

    const box = async (name) => row(name).boundingBox();
    const f3 = await box('f3');
    const f6 = await box('f6');
    await page.keyboard.down('Shift');
    await page.mouse.move(f3.x + 40, f3.y + f3.height / 2);
    await page.mouse.down();
    await page.mouse.move(f6.x + 40, f6.y + f6.height / 2, { steps: 6 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    assert.deepEqual(await selected(), ['f1', 'f3', 'f4', 'f5', 'f6']);
    assert.equal(await page.textContent(bulkCount), '5개 선택');

    // From the empty space below the rows up into f2: the band's rows take the selection's place.
    const f2 = await box('f2');
    await page.mouse.move(f6.x + 60, f6.y + f6.height + 40);
    await page.mouse.down();
    await page.mouse.move(f2.x + 60, f2.y + f2.height / 2, { steps: 8 });
    assert.ok(await page.isVisible(`${remoteList} .sftp-selection-box`));
    await page.mouse.up();
    assert.deepEqual(await selected(), ['f2', 'f3', 'f4', 'f5', 'f6']);
    assert.equal(await page.locator(`${remoteList} .sftp-selection-box`).count(), 0);

    await page.mouse.click(f6.x + 60, f6.y + f6.height + 40);
    assert.deepEqual(await selected(), []);
    assert.ok(!(await page.isVisible('.sftp-container.active [data-role="remote-bulk"]')));

    // ✕ on a row of a selection of several asks about the whole selection.
    await row('f1').click();
    await row('f2').click();
    await row('f1').hover();
    await row('f1').locator('[data-act="delete"]').click();
    const msg = page.locator('.confirm-overlay .confirm-msg');
    await msg.waitFor();
    assert.equal(await msg.innerHTML(), '[원격] 선택한 2개 항목을 삭제하시겠습니까?<br>(f1, f2)');
    await page.click('.confirm-overlay .confirm-ok');
    await waitFor(async () => (await rowNames()).join() === 'f3,f4,f5,f6', 'the folder listed without the selection');
    assert.deepEqual(readdirSync(work).sort(), ['f3', 'f4', 'f5', 'f6']);
    assert.deepEqual(await selected(), []);
    for (const n of [3, 4, 5, 6]) rmSync(join(work, `f${n}`));
  });

  test('columns: a dragged handle widens the name column; a narrow pane drops cells', async () => {
    make('dir');
    make('dir/file.txt', 'z');
    // Wide enough for every column: each pane gets half of what the sidebar leaves.
    await page.setViewportSize({ width: 1600, height: 800 });
    await goTo(work);
    const nameWidth = () => page.locator(`${remoteList} .sftp-file-row .sftp-file-name`).first().evaluate((el) => el.getBoundingClientRect().width);
    assert.equal(Math.round(await nameWidth()), 180);
    const handle = await page.locator(`${remoteList} .sftp-col-resize-handle[data-col="0"]`).boundingBox();
    await page.mouse.move(handle.x + 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + 62, handle.y + handle.height / 2, { steps: 4 });
    await page.mouse.up();
    assert.equal(Math.round(await nameWidth()), 240);
    await page.click('.sftp-container.active [data-action="refresh"]');
    await listed(work);
    assert.equal(Math.round(await nameWidth()), 240, 'the width outlives a new listing');

    const shown = () =>
      page.locator(`${remoteList} .sftp-file-row`).first().evaluate((r) =>
        ['size', 'date', 'perm', 'owner'].filter((c) => getComputedStyle(r.querySelector(`.sftp-file-${c}`)).display !== 'none'),
      );
    assert.deepEqual(await shown(), ['size', 'date', 'perm', 'owner']);
    // 240 px of sidebar and two halves of the rest: the remote pane is about 300 px wide.
    await page.setViewportSize({ width: 848, height: 800 });
    const paneWidth = await page.locator('.sftp-container.active .sftp-pane[data-pane="remote"]').evaluate((el) => el.clientWidth);
    assert.ok(paneWidth > 260 && paneWidth < 360, `remote pane ${paneWidth} px`);
    assert.deepEqual(await shown(), ['size']);
    await page.setViewportSize({ width: 1600, height: 800 });
    assert.deepEqual(await shown(), ['size', 'date', 'perm', 'owner']);
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  test('the local pane: up to the parent and back, and deleting a file after the confirm', async () => {
    const pane = '.sftp-container.active .sftp-pane[data-pane="local"]';
    const status = () => page.textContent(`${pane} [data-role="local-status"]`);
    const localRow = (name) => page.locator(`${pane} .sftp-file-row:has(.sftp-file-label:text-is("${name}"))`);
    writeFileSync(join(app.home, 'note.txt'), 'n');
    await page.click(`${pane} [data-action="local-refresh"]`);
    await localRow('note.txt').waitFor();

    const parent = app.home.slice(0, app.home.lastIndexOf('/'));
    await page.click(`${pane} [data-action="local-up"]`);
    await waitFor(async () => (await status()).startsWith(`${parent}  (`), 'the parent folder');
    await localRow(app.home.split('/').at(-1)).dblclick();
    await waitFor(async () => (await status()).startsWith(`${app.home}  (`), 'the home folder again');

    await localRow('note.txt').hover();
    await localRow('note.txt').locator('[data-act="delete"]').click();
    const msg = page.locator('.confirm-overlay .confirm-msg');
    await msg.waitFor();
    assert.equal(await msg.textContent(), '[로컬] "note.txt"을(를) 삭제하시겠습니까?');
    await page.click('.confirm-overlay .confirm-ok');
    await localRow('note.txt').waitFor({ state: 'detached' });
    assert.equal(existsSync(join(app.home, 'note.txt')), false);
  });

  test('"터미널 접속" opens a terminal in that folder', async () => {
    await goTo(work);
    await row('dir').click({ button: 'right' });
    const items = await page.locator('.context-menu:not(.hidden) .context-item').allTextContents();
    assert.deepEqual(items, ['⌘경로 복사', '✎이름 변경', '⌨터미널 접속', '↓다운로드', '✕삭제']);
    await page.click('.context-menu .context-item:has-text("터미널 접속")');
    await page.waitForSelector('.tab.active[data-session-id]');
    // The tab types the command once the login's greeting has gone quiet.
    await waitForTerminalText(page, new RegExp(`^\\$ cd '${work}/dir'\\n\\$`, 'm'), 'the cd into the folder');
    await page.keyboard.type('pwd\n');
    await waitForTerminalText(page, new RegExp(`^${work}/dir$`, 'm'), 'the folder of the menu');
    await page.keyboard.type('exit\n');
    await waitFor(async () => (await page.locator('.tab[data-session-id]').count()) === 0, 'the terminal to close');
  });

  test('"터미널 접속" refuses a folder whose name holds control characters, and types nothing', async () => {
    // Ctrl-U would erase the line typed so far and the carriage return would run what follows.
    const evil = 'evil\u0015\rtouch PWNED\r';
    make(evil);
    await page.click('.sftp-tab');
    await goTo(work);
    await page.locator(`${remoteList} .sftp-file-row:has(.sftp-file-label:has-text("evil"))`).click({ button: 'right' });
    await page.click('.context-menu .context-item:has-text("터미널 접속")');
    const toast = page.locator('.sftp-toast-error.visible');
    await toast.waitFor();
    assert.equal(
      await toast.textContent(),
      `제어 문자가 들어 있는 경로는 터미널에 입력할 수 없습니다: ${JSON.stringify(`${work}/${evil}`)}`,
    );
    assert.equal(await page.locator('.tab[data-session-id]').count(), 0, 'no terminal was opened');
    assert.equal(existsSync(join(sshd.home, 'PWNED')), false);
    assert.equal(existsSync(join(work, 'PWNED')), false);
    await toast.waitFor({ state: 'detached' });
  });

  test('a login of its own opens a new tab that outlives the end of the old connection', async () => {
    await invoke(page, 'db_add_server_user', {
      user: { server_id: server.id, label: 'bykey', user: sshd.user, auth_type: 'key', key_path: sshd.keyPath },
    });
    await page.evaluate(async () => (await import('/catalogue/tree.js')).reloadAndRedraw());
    await page.evaluate(() => {
      window.__ended = [];
      window.__TIDECREST__.listen('sftp-disconnected', (e) => window.__ended.push(e.payload));
    });

    // The tab of the first test is still open with the server's own login: picking it again
    // only brings that tab forward.
    await openFromTreeMenu();
    await page.click('#user-picker-list .user-picker-item:has-text("기본")');
    assert.equal(await page.locator('.sftp-tab').count(), 1);
    assert.deepEqual(await page.evaluate(() => window.__ended), []);

    await openFromTreeMenu();
    await page.click('#user-picker-list .user-picker-item:has-text("bykey")');
    await page.waitForSelector('.tab.sftp-tab.active .tab-user-badge:text-is("bykey")');
    await listed('/');
    await waitFor(async () => (await page.evaluate(() => window.__ended)).includes(server.id), 'the old connection to end');
    assert.equal(await page.locator('.sftp-tab').count(), 1, 'the new tab stays');
    assert.equal(await page.locator('.sftp-toast-error').count(), 0);
    await goTo(work);

    // A connection that ends on its own leaves the tab saying so, with the offer to connect again
    // at the same folder.
    await invoke(page, 'sftp_disconnect', { id: server.id });
    await page.waitForSelector('.sftp-toast-error:text-is("SFTP 연결이 끊어졌습니다.")');
    const deadLink = page.locator('.sftp-container.active [data-role="dead-link"]');
    await deadLink.waitFor();
    assert.equal(await deadLink.locator('.sftp-dead-link-text').textContent(), '서버와의 연결이 끊어졌습니다. 서버가 응답하지 않습니다.');
    assert.equal(await page.locator('.sftp-tab').count(), 1, 'the tab stays');
    await deadLink.locator('button:text-is("다시 연결")').click();
    await listed(work);
    assert.equal(await deadLink.isVisible(), false);
    assert.ok((await rowNames()).includes('dir'));
    await waitFor(async () => (await page.locator('.sftp-tab .tab-user-badge').textContent()) === 'bykey', 'the same tab');
    await page.click('.sftp-tab.active .tab-close');
    await waitFor(async () => (await page.locator('.sftp-tab').count()) === 0, 'the tab to close');
    assert.ok(await page.isVisible('#dashboard'));
  });
});
