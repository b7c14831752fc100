// What the page says when a save fails: in the dialog itself, with the reason, and nothing
// written. Driven as a user would, in the real page against a real store.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { collectAlerts, fillServerDialog, invoke } from './support/page.mjs';

describe('failed saves are explained in their dialog', () => {
  let app;
  let browser;
  let page;
  let alerts;

  before(async () => {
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
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const serverNames = async () => (await invoke(page, 'db_get_servers')).map((s) => s.name).sort();
  const dialogError = async (id) => ((await page.isVisible(`#${id}`)) ? page.textContent(`#${id}`) : null);
  const waitDialogError = (id, what) => waitFor(async () => (await dialogError(id)) || null, what);

  test('server dialog: a port out of range, a refused host, a group deleted meanwhile', async () => {
    const before = await serverNames();
    const doomed = await invoke(page, 'db_add_group', { name: 'doomed', parentId: null });
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');

    await page.click('#btn-add-server');
    assert.equal(await dialogError('modal-error'), null, 'no error on opening');
    await fillServerDialog(page, { name: 'web', groupId: doomed.id, host: 'web.example', port: 70000, user: 'ops' });
    await page.click('#btn-modal-save');
    assert.equal(await waitDialogError('modal-error', 'the port error'), '포트는 1부터 65535 사이의 숫자여야 합니다.');
    assert.ok(await page.isVisible('#modal-overlay'), 'the dialog stays open');

    // The store's own refusal, shown as it comes.
    await page.fill('#field-port', '22');
    await page.fill('#field-host', '-oProxyCommand=x');
    await page.click('#btn-modal-save');
    await waitFor(async () => (await dialogError('modal-error'))?.includes('"host"'), 'the host refusal');
    assert.equal(await dialogError('modal-error'),
      '저장하지 못했습니다: Command db_add_server: argument "server" must be an object whose "host" is '
      + 'a name that does not start with "-" and holds no white space or control characters');

    await page.fill('#field-host', 'web.example');
    await invoke(page, 'db_delete_group', { id: doomed.id });
    await page.click('#btn-modal-save');
    await waitFor(async () => (await dialogError('modal-error'))?.includes('그룹'), 'the group error');
    assert.equal(await dialogError('modal-error'), '저장하지 못했습니다: 선택한 그룹이 더 이상 없습니다. 다른 그룹을 고르세요.');
    assert.deepEqual(await serverNames(), before, 'nothing was written');

    await page.selectOption('#field-group', '');
    await page.click('#btn-modal-save');
    await page.waitForSelector('#modal-overlay.hidden', { state: 'attached' });
    assert.deepEqual(await serverNames(), [...before, 'web'].sort());

    // A new opening starts clean.
    await page.click('#btn-add-server');
    assert.equal(await dialogError('modal-error'), null);
    await page.click('#btn-modal-cancel');
    assert.equal(alerts.length, 0, alerts.join('\n'));
  });

  test('group names: a duplicate is said in the group manager and in the server dialog', async () => {
    await invoke(page, 'db_add_group', { name: 'prod', parentId: null });
    await invoke(page, 'db_add_group', { name: 'dev', parentId: null });
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    const groupNames = async () => (await invoke(page, 'db_get_groups')).map((g) => g.name).sort();
    const before = await groupNames();
    const taken = '저장하지 못했습니다: 같은 이름의 그룹이 이미 있습니다: "prod"';

    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    await page.fill('#new-group-input', 'prod');
    await page.press('#new-group-input', 'Enter');
    assert.equal(await waitDialogError('group-manager-error', 'the add error'), taken);
    assert.equal(await page.inputValue('#new-group-input'), 'prod', 'the typed name stays to be corrected');

    // Renaming "dev" to "prod": the row stays in its edit state with the reason below.
    await page.click('.group-manager-item:has(.gm-name:text-is("dev")) .gm-edit');
    await page.fill('.group-manager-item.editing .gm-input', 'prod');
    await page.click('.group-manager-item.editing .gm-save');
    await waitFor(async () => (await dialogError('group-manager-error')) === taken, 'the rename error');
    assert.ok(await page.isVisible('.group-manager-item.editing .gm-input'));
    await page.click('.group-manager-item.editing .gm-cancel');
    assert.equal(await dialogError('group-manager-error'), null, 'cancelling the edit clears it');

    await page.fill('#new-group-input', 'stage');
    await page.press('#new-group-input', 'Enter');
    await page.waitForSelector('.group-manager-item:has(.gm-name:text-is("stage"))');
    assert.equal(await dialogError('group-manager-error'), null, 'a success clears it');
    await page.click('#settings-close');

    await page.click('#btn-add-server');
    await page.click('#btn-new-group');
    await page.fill('.confirm-overlay .prompt-input', 'dev');
    await page.click('.confirm-overlay .confirm-ok');
    await waitFor(async () => (await dialogError('modal-error')) === taken.replace('prod', 'dev'), 'the "+" error');
    await page.click('#btn-modal-cancel');
    assert.deepEqual(await groupNames(), [...before, 'stage'].sort());
    assert.equal(alerts.length, 0, alerts.join('\n'));
  });
});
