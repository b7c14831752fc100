// The catalogue and terminal tabs as a user meets them: a group, a server with a password
// login on the test sshd, the tree, the connection dialog, a real remote shell in a tab.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { canRunSshd, startSshd } from './support/sshd.mjs';
import { collectAlerts, expandGroup, fillServerDialog, invoke, terminalText, waitForTerminalText } from './support/page.mjs';

describe('catalogue and terminals', { skip: !canRunSshd() && 'the test sshd needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;
  let alerts;
  before(async () => {
    sshd = await startSshd();
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    alerts = collectAlerts(page);
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const groupIdByName = async (name) => (await invoke(page, 'db_get_groups')).find((g) => g.name === name)?.id;
  const serverByName = async (name) => (await invoke(page, 'db_get_servers')).find((s) => s.name === name);

  async function addGroupInManager(name) {
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    await page.fill('#new-group-input', name);
    await page.press('#new-group-input', 'Enter');
    await page.waitForSelector(`.group-manager-item:has-text("${name}")`);
    await page.click('#settings-close');
    return groupIdByName(name);
  }

  async function addServer(s) {
    await page.click('#btn-add-server');
    await fillServerDialog(page, s);
    await page.click('#btn-modal-save');
    await page.waitForSelector('#modal-overlay.hidden', { state: 'attached' });
    return serverByName(s.name);
  }

  // "127.0.0.1" and "localhost" mean this machine's own shell; the same address under another
  // name is an SSH login to the test server.
  test('a group made in the group manager, a server in it, a remote shell in a tab', async () => {
    const groupId = await addGroupInManager('prod');
    assert.ok(groupId);
    await page.waitForSelector(`.tree-group-header[data-group-id="${groupId}"]`);

    const server = await addServer({
      name: 'fixture', groupId, host: 'LOCALHOST', port: sshd.port, user: sshd.user, password: sshd.password,
    });
    assert.equal(server.group_id, groupId);
    await expandGroup(page, groupId);
    const row = page.locator(`.tree-group:has(> .tree-group-header[data-group-id="${groupId}"]) .tree-item[data-server-id="${server.id}"]`);
    await row.waitFor();

    await row.click();
    await page.waitForSelector('#conn-overlay:not(.hidden)');
    assert.equal(await page.textContent('#conn-name'), 'fixture');
    await page.click('#conn-btn-terminal');
    await page.waitForSelector('.tab.active:has-text("fixture")');
    // The account's shell is sh, whose prompt is "$ ".
    await waitForTerminalText(page, /^\$\s*$/m, 'the remote prompt');
    assert.doesNotMatch(await terminalText(page), new RegExp(sshd.password), 'the password is never echoed');
    assert.ok(await row.evaluate((el) => el.classList.contains('connected')));

    await page.keyboard.type('echo tc-$((40+2))\n');
    await waitForTerminalText(page, /^tc-42$/m, 'the echo from the server');
    await page.keyboard.type('exit\n');
    await waitForTerminalText(page, /\[연결 종료\]/, 'the end-of-session line');
    await waitFor(async () => (await page.locator('.tab').count()) === 0, 'the tab to close');
    assert.ok(await page.isVisible('#dashboard'));
    assert.ok(!(await row.evaluate((el) => el.classList.contains('connected'))));
  });

  test('an unknown host shows the ssh client\'s error and keeps the tab until Esc', async () => {
    await addServer({ name: 'nowhere', groupId: null, host: 'no-such-host.invalid', port: 22, user: 'x' });
    await expandGroup(page, 'null');
    await page.click('.tree-item:has-text("nowhere")');
    await page.click('#conn-btn-terminal');
    await waitForTerminalText(page, /Could not resolve hostname/, 'the resolver error');
    await waitForTerminalText(page, /\[연결 실패\] Enter: 다시 연결 · Esc: 닫기/, 'the failure line');
    await page.keyboard.press('Escape');
    await waitFor(async () => (await page.locator('.tab').count()) === 0, 'the tab to close');
  });

  test('extra users: the picker offers the server\'s own login first', async () => {
    const server = await serverByName('fixture');
    await page.click(`.tree-item[data-server-id="${server.id}"]`);
    await page.click('#conn-edit');
    await page.click('#btn-add-extra-user');
    await page.fill('#euf-label', 'admin');
    await page.fill('#euf-user', 'root');
    await page.click('#btn-euf-save');
    await page.click('#btn-modal-save');
    await page.waitForSelector('#modal-overlay.hidden', { state: 'attached' });
    const users = await invoke(page, 'db_get_all_server_users');
    assert.deepEqual(users.map((u) => [u.server_id, u.label, u.user]), [[server.id, 'admin', 'root']]);

    await page.click(`.tree-item[data-server-id="${server.id}"]`);
    await page.click('#conn-btn-terminal');
    await page.waitForSelector('#user-picker-overlay:not(.hidden)');
    const labels = await page.locator('#user-picker-list .upi-label').allTextContents();
    assert.deepEqual(labels, ['기본', 'admin']);
    await page.click('#user-picker-close');
    assert.equal(await page.locator('.tab').count(), 0, 'closing the picker opens nothing');

    await page.click(`.tree-item[data-server-id="${server.id}"]`);
    await page.click('#conn-btn-terminal');
    await page.click('#user-picker-list .user-picker-item:has-text("기본")');
    await page.waitForSelector(`.tab.active .tab-user-badge:has-text("${sshd.user}")`);
    await waitForTerminalText(page, /^\$\s*$/m, 'the prompt of the own login');
    await page.click('.tab.active .tab-close');
    await waitFor(async () => (await page.locator('.tab').count()) === 0, 'the tab to close');
  });

  test('dragging a server row onto another group header moves it there', async () => {
    const server = await serverByName('nowhere');
    const prod = await groupIdByName('prod');
    await expandGroup(page, 'null');
    const from = await page.locator(`.tree-item[data-server-id="${server.id}"]`).boundingBox();
    const to = await page.locator(`.tree-group-header[data-group-id="${prod}"]`).boundingBox();
    await page.mouse.move(from.x + 20, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 24, from.y + from.height / 2 + 3, { steps: 2 });
    assert.equal(await page.locator('.server-drag-ghost').count(), 0, 'under 5 px is not a drag yet');
    await page.mouse.move(to.x + 30, to.y + to.height / 2, { steps: 8 });
    await page.waitForSelector(`.tree-group-header[data-group-id="${prod}"].drag-over`);
    await page.mouse.up();
    await waitFor(async () => (await serverByName('nowhere')).group_id === prod, 'the server to move');
    assert.equal(await page.isVisible('#conn-overlay'), false, 'the drop does not open the dialog');
  });

  test('validation alerts keep the dialog open and write nothing', async () => {
    const before = (await invoke(page, 'db_get_servers')).length;
    await page.click('#btn-add-server');
    await page.fill('#field-name', 'half');
    await page.click('#btn-modal-save');
    await waitFor(() => alerts.length === 1, 'the alert');
    assert.equal(alerts[0], '이름, 호스트, 사용자명은 필수입니다.');
    await page.fill('#field-host', 'h');
    await page.fill('#field-user', 'u');
    await page.check('#field-tunnel-enabled');
    await page.fill('#field-tunnel-user', 'jump');
    await page.click('#btn-modal-save');
    await waitFor(() => alerts.length === 2, 'the tunnel alert');
    assert.equal(alerts[1], 'SSH 터널링을 사용하려면 터널 호스트와 사용자명이 필요합니다.');
    assert.ok(await page.isVisible('#modal-overlay'));
    await page.click('#btn-modal-cancel');
    assert.equal((await invoke(page, 'db_get_servers')).length, before);
  });

  test('deleting a group with two servers asks with the count', async () => {
    const prod = await groupIdByName('prod');
    await page.click(`.tree-group-header[data-group-id="${prod}"]`, { button: 'right' });
    await page.click('#group-ctx-menu .context-item:has-text("삭제")');
    const msg = page.locator('.confirm-overlay .confirm-msg');
    await msg.waitFor();
    assert.equal(await msg.innerHTML(), '"prod" 그룹을 삭제하시겠습니까?<br>(2개 서버의 그룹이 해제됩니다)');
    await page.click('.confirm-overlay .confirm-ok');
    await waitFor(async () => (await groupIdByName('prod')) === undefined, 'the group to go');
    const servers = await invoke(page, 'db_get_servers');
    assert.ok(servers.filter((s) => ['fixture', 'nowhere'].includes(s.name)).every((s) => s.group_id === null));
  });
});
