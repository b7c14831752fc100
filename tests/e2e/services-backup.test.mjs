// Services of servers, the two list tabs, backup and restore of the catalogue, and the recent
// connections on the dashboard, driven as a user would in the real page against a real store.
import assert from 'node:assert/strict';
import { createDecipheriv, scryptSync } from 'node:crypto';
import { readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { collectAlerts, expandGroup, invoke } from './support/page.mjs';

// Opens a sealed backup the way any standard library can: scrypt for the key, AES-256-GCM over the
// data with the compact JSON of the fields before it as associated data.
function openEnvelope(envelope, passphrase) {
  const { data, ...header } = envelope;
  const key = scryptSync(passphrase, Buffer.from(header.salt, 'base64'), 32,
    { N: header.n, r: header.r, p: header.p, maxmem: 256 * 1024 * 1024 });
  const sealed = Buffer.from(data, 'base64');
  const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(header.nonce, 'base64'));
  decipher.setAAD(Buffer.from(JSON.stringify(header)));
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  const clear = Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - 16)), decipher.final()]);
  return JSON.parse(clear.toString('utf8'));
}

describe('services, list tabs, backup and recent connections', () => {
  let app;
  let browser;
  let page;
  let alerts;
  const ids = {};

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    alerts = collectAlerts(page);
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');

    // Only this test's catalogue: the store's first-start entries go.
    for (const s of await invoke(page, 'db_get_servers')) await invoke(page, 'db_delete_server', { id: s.id });
    for (const g of await invoke(page, 'db_get_groups')) await invoke(page, 'db_delete_group', { id: g.id });
    const group = (name, parentId = null) => invoke(page, 'db_add_group', { name, parentId });
    const server = (name, host, groupId, extra = {}) => invoke(page, 'db_add_server', {
      server: {
        id: null, name, host, port: 22, user: 'ops', auth_type: 'password', password: `pw-${name}`, key_path: null,
        group_id: groupId, tunnel_enabled: false, tunnel_host: null, tunnel_port: null, tunnel_user: null,
        tunnel_auth_type: null, tunnel_password: null, tunnel_key_path: null, ...extra,
      },
    });
    ids.prod = (await group('prod')).id;
    ids.prodDb = (await group('prod-db', ids.prod)).id;
    ids.dev = (await group('dev')).id;
    ids.web = (await server('web-01', '10.0.0.1', ids.prod)).id;
    ids.db = (await server('db-01', 'db.internal', ids.prodDb)).id;
    ids.cache = (await server('cache', '10.9.9.9', null)).id;
    ids.devbox = (await server('devbox', 'dev.local', ids.dev, {
      tunnel_enabled: true, tunnel_host: 'bastion', tunnel_port: 2222, tunnel_user: 'jump', tunnel_auth_type: 'password', tunnel_password: 'jpw',
    })).id;
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const menuItem = async (label) => {
    await page.click('#btn-sidebar-menu');
    await page.click(`#sidebar-menu .context-item:has-text("${label}")`);
  };
  const texts = (selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));
  const confirmYes = async () => {
    await page.click('.confirm-overlay.visible .confirm-ok');
    await page.waitForSelector('.confirm-overlay', { state: 'detached' });
  };
  const answerPrompt = async (value) => {
    await page.fill('.confirm-overlay .prompt-input', value);
    await page.click('.confirm-overlay .confirm-ok');
  };
  const cardNames = () => texts('#services-list .svc-card .svc-card-name');

  async function fillService({ type, name, url, host, port, user, related = [] }) {
    await page.check(`input[name="svc_type"][value="${type}"]`);
    await page.fill('#svc-field-name', name);
    if (url !== undefined) await page.fill('#svc-field-url', url);
    if (host !== undefined) await page.fill('#svc-field-host', host);
    if (port !== undefined) await page.fill('#svc-field-port', String(port));
    if (user !== undefined) await page.fill('#svc-field-username', user);
    for (const serverId of related) {
      await page.selectOption('#svc-related-select', String(serverId));
      await page.click('#btn-svc-related-add');
    }
  }

  async function saveService() {
    await page.click('#btn-service-edit-save');
    await page.waitForSelector('#service-edit-overlay.hidden', { state: 'attached' });
  }

  test('services of each type with related servers, in the dialog and in the service list', async () => {
    await expandGroup(page, ids.prod);
    await page.click(`.tree-item[data-server-id="${ids.web}"]`);
    await page.click('#conn-btn-services');
    await page.waitForSelector('#services-overlay:not(.hidden)');
    assert.equal(await page.textContent('#services-title'), 'web-01 — 서비스 관리');
    await page.waitForSelector('#services-list .svc-empty:has-text("등록된 서비스가 없습니다.")');

    await page.click('#btn-add-service');
    assert.equal(await page.textContent('#service-edit-title'), '서비스 추가');
    assert.equal(await page.textContent('#svc-edit-server-name'), '서버: web-01');
    assert.ok(await page.isChecked('input[name="svc_type"][value="web"]'));
    assert.ok(await page.isVisible('#svc-field-url'));
    assert.ok(!(await page.isVisible('#svc-field-host')));
    // The own server is never offered; a listed one no longer is. Servers come in catalogue order.
    const shownName = (s) => (s.group_name ? `[${s.group_name}] ${s.name}` : s.name);
    const others = (await invoke(page, 'db_get_servers')).filter((s) => s.id !== ids.web);
    assert.deepEqual(await texts('#svc-related-select option'), ['서버 선택...', ...others.map(shownName)]);
    await fillService({ type: 'web', name: 'Shop', url: 'https://shop.example/', related: [ids.db] });
    assert.deepEqual(await texts('#svc-related-list .svc-related-row span'), ['[prod-db] db-01']);
    assert.deepEqual(await texts('#svc-related-select option'), ['서버 선택...', ...others.filter((s) => s.id !== ids.db).map(shownName)]);
    await saveService();

    await page.click('#btn-add-service');
    await fillService({ type: 'db', name: 'Main DB', host: 'db.internal', port: 5432, user: 'postgres', related: [ids.db, ids.cache] });
    assert.ok(!(await page.isVisible('#svc-field-url')));
    assert.ok(await page.isVisible('#svc-field-username'));
    await saveService();
    await page.click('#btn-add-service');
    await fillService({ type: 'was', name: 'Api', host: 'api.internal' });
    await saveService();
    await page.click('#btn-add-service');
    await fillService({ type: 'etc', name: 'Runbook' });
    assert.ok(!(await page.isVisible('#svc-field-url')) && !(await page.isVisible('#svc-field-host')));
    await saveService();

    await waitFor(async () => (await cardNames()).length === 4, 'four cards');
    assert.deepEqual(await cardNames(), ['Api WAS', 'Main DB DB', 'Runbook ETC', 'Shop WEB']);
    const card = (name) => page.locator(`#services-list .svc-card:has(.svc-card-name:text-is("${name}"))`);
    assert.equal(await card('Main DB').locator('.svc-card-detail').textContent(), 'db.internal:5432');
    assert.equal(await card('Main DB').locator('.svc-card-user').textContent(), '사용자: postgres');
    assert.equal(await card('Shop').locator('a.svc-link').getAttribute('data-url'), 'https://shop.example/');
    assert.equal(await card('Runbook').locator('.svc-card-detail').count(), 0);

    // Editing: the stored type and related servers come back; a host typed while the type was
    // DB is kept although the web type hides it; a removed related server is gone.
    await card('Shop').locator('.svc-edit').click();
    assert.equal(await page.textContent('#service-edit-title'), '서비스 편집');
    assert.deepEqual(await texts('#svc-related-list .svc-related-row span'), ['[prod-db] db-01']);
    await page.click('#svc-related-list .svc-related-remove');
    await page.check('input[name="svc_type"][value="db"]');
    await page.fill('#svc-field-host', 'shop.internal');
    await page.check('input[name="svc_type"][value="web"]');
    await saveService();
    await card('Runbook').locator('.svc-delete').click();
    await confirmYes();
    await waitFor(async () => (await cardNames()).length === 3, 'the deleted card to go');

    const stored = Object.fromEntries((await invoke(page, 'db_get_services', { serverId: ids.web })).map((s) => [s.name, s]));
    assert.deepEqual(Object.keys(stored).sort(), ['Api', 'Main DB', 'Shop']);
    assert.deepEqual(
      { type: stored.Shop.service_type, host: stored.Shop.host, url: stored.Shop.url, related: stored.Shop.related_server_ids },
      { type: 'web', host: 'shop.internal', url: 'https://shop.example/', related: [] },
    );
    assert.deepEqual(
      { type: stored['Main DB'].service_type, port: stored['Main DB'].port, user: stored['Main DB'].username, related: stored['Main DB'].related_server_ids.sort() },
      { type: 'db', port: 5432, user: 'postgres', related: [ids.db, ids.cache].sort() },
    );
    assert.equal(stored.Api.service_type, 'was');
    await page.click('#services-overlay .modal-close');

    // An ungrouped server's service, to be hidden by the group filter.
    await invoke(page, 'db_add_service', { service: { serverId: ids.cache, name: 'Redis', serviceType: 'db', host: 'redis.local', port: 6379 } });

    await menuItem('서비스 전체 목록');
    const rows = () => texts('#svclp-rows tr td:nth-child(3)');
    await waitFor(async () => (await rows()).length === 4, 'four service rows');
    assert.deepEqual(await rows(), ['Redis', 'Api', 'Main DB', 'Shop']);
    // Only groups whose servers own services: prod (web-01); dev has none, prod-db owns none.
    assert.deepEqual(await texts('#svclp-group option'), ['전체 그룹', 'prod']);
    await page.selectOption('#svclp-group', 'prod');
    await waitFor(async () => (await rows()).join() === 'Api,Main DB,Shop', 'the prod services only');
    await page.fill('#svclp-search', 'SHOP.EXAMPLE');
    await waitFor(async () => (await rows()).join() === 'Shop', 'the search by address');
    await page.fill('#svclp-search', 'redis');
    await waitFor(async () => (await texts('#svclp-rows td.lp-empty')).join() === '검색 결과가 없습니다.', 'no match in prod');
    await page.selectOption('#svclp-group', '');
    await waitFor(async () => (await rows()).join() === 'Redis', 'the ungrouped service');
    await page.fill('#svclp-search', '');
    await waitFor(async () => (await rows()).length === 4, 'all rows again');

    // The address opens outside the page, in a new browser tab here; a route stands in for the
    // web service.
    const target = 'http://shop.test/opened-from-service-list';
    await browser.context.route(target, (route) => route.fulfill({ contentType: 'text/html', body: 'shop' }));
    await invoke(page, 'db_update_service', { service: { id: stored.Shop.id, serverId: ids.web, name: 'Shop', serviceType: 'web', url: target } });
    await page.fill('#svclp-search', 'shop');
    await page.waitForSelector(`#svclp-rows a.svc-link-table[data-url="${target}"]`);
    const shown = page.url();
    const [opened] = await Promise.all([
      browser.context.waitForEvent('page'),
      page.click('#svclp-rows a.svc-link-table'),
    ]);
    await waitFor(() => opened.url() === target, 'the new tab at the address');
    await opened.close();
    assert.equal(page.url(), shown, 'the page itself did not navigate');
    // Only web addresses are handed on: a catalogue entry cannot open local files.
    const refused = await page.evaluate(() => window.__TIDECREST__.opener.openUrl('file:///etc/passwd').then(() => 'opened', (e) => e));
    assert.equal(refused, 'only http and https addresses are opened');

    await page.click('#svclp-graph');
    await page.waitForSelector('#network-panel.active');
    assert.equal(alerts.length, 0, alerts.join('\n'));
  });

  test('server list: search in name, host and group name only', async () => {
    await menuItem('서버 전체 목록');
    const names = () => texts('#slp-rows td.lp-name');
    const catalogue = await invoke(page, 'db_get_servers');
    const inOrder = (wanted) => catalogue.filter((s) => wanted.includes(s.name)).map((s) => s.name);
    await waitFor(async () => (await names()).length === 4, 'every server');
    const cases = [
      ['', ['cache', 'db-01', 'devbox', 'web-01']],
      ['PROD', ['db-01', 'web-01']],
      ['DB.INTERNAL', ['db-01']],
      ['Dev', ['devbox']],
      ['ops', []],
    ];
    for (const [query, expected] of cases) {
      await page.fill('#slp-search', query);
      assert.deepEqual(await names(), inOrder(expected), `search "${query}"`);
    }
    assert.equal(await page.textContent('#slp-rows td.lp-empty'), '검색 결과가 없습니다.');
    await page.fill('#slp-search', 'cache');
    await page.click('#slp-rows button[data-act="services"]');
    await page.waitForSelector('#services-list .svc-card-name:has-text("Redis")');
    await page.click('#services-overlay .modal-close');
  });

  test('recent connections on the dashboard, and clearing them', async () => {
    while (await page.locator('#terminal-tabs .tab').count()) {
      await page.click('#terminal-tabs .tab');
      await page.click('#terminal-tabs .tab.active .tab-close');
    }
    await page.waitForSelector('#dashboard:not(.hidden)');
    await page.waitForSelector('#recent-empty:has-text("아직 접속 기록이 없습니다.")');
    assert.ok(!(await page.isVisible('#btn-clear-recent')));

    const local = await invoke(page, 'db_add_server', {
      server: { id: null, name: 'this-machine', host: '127.0.0.1', port: 22, user: 'me', auth_type: 'password', group_id: ids.dev, tunnel_enabled: false },
    });
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    await expandGroup(page, ids.dev);
    await page.click(`.tree-item[data-server-id="${local.id}"]`);
    await page.click('#conn-btn-terminal');
    await page.waitForSelector('#terminal-tabs .tab.active');
    await page.click('#terminal-tabs .tab.active .tab-close');
    await page.waitForSelector('#dashboard:not(.hidden)');

    const card = page.locator('#recent-list .recent-card');
    await card.waitFor();
    assert.equal(await card.count(), 1);
    const shown = await texts('#recent-list .recent-card :is(.recent-icon, .recent-name, .recent-addr, .recent-group, .recent-time, .recent-connect)');
    assert.deepEqual(shown.filter((_, i) => i !== 4), ['💻', 'this-machine', 'me@127.0.0.1:22', 'dev', '연결']);
    assert.match(shown[4], /^(방금|\d+분 전)$/);
    assert.ok(await page.isVisible('#btn-clear-recent'));

    await card.locator('.recent-connect').click();
    await page.waitForSelector('#terminal-tabs .tab.active');
    assert.equal(await page.locator('#terminal-tabs .tab').count(), 1, 'one click, one tab');
    await page.click('#terminal-tabs .tab.active .tab-close');
    await page.waitForSelector('#dashboard:not(.hidden)');

    await page.click('#btn-clear-recent');
    await page.waitForSelector('#recent-empty');
    assert.equal(await card.count(), 0);
    assert.ok(!(await page.isVisible('#btn-clear-recent')));
    await page.reload();
    await page.waitForSelector('#recent-empty');
  });

  async function openBackupPage() {
    await menuItem('설정');
    await page.click('.settings-tab[data-tab="backup"]');
    await page.waitForSelector('#panel-backup:not(.hidden)');
  }
  async function restoreFrom(path, mode) {
    await page.check(`input[name="restore_mode"][value="${mode}"]`);
    await page.click('#btn-restore');
    await answerPrompt(path);
  }
  const statusText = () => page.textContent('#backup-status');
  const waitStatus = (prefix) => waitFor(async () => (await page.isVisible('#backup-status')) && (await statusText()).startsWith(prefix), `a status "${prefix}"`);

  // Groups by name with their parent's name, servers by name with everything but their ids.
  async function catalogueShape() {
    const groups = await invoke(page, 'db_get_groups');
    const servers = await invoke(page, 'db_get_servers');
    const nameOf = new Map(groups.map((g) => [g.id, g.name]));
    return {
      groups: groups.map((g) => `${g.name}<${nameOf.get(g.parent_id) ?? ''}`).sort(),
      servers: servers.map(({ id, group_id, ...rest }) => ({ ...rest, group: nameOf.get(group_id) ?? null }))
        .sort((a, b) => a.name.localeCompare(b.name)),
      ids: [...groups.map((g) => `g${g.id}`), ...servers.map((s) => `s${s.id}`)],
    };
  }

  async function backupTo(path, { passphrase = null, confirmation = passphrase } = {}) {
    await page.setChecked('#backup-plain', passphrase == null);
    if (passphrase != null) {
      await page.fill('#backup-passphrase', passphrase);
      await page.fill('#backup-passphrase-confirm', confirmation);
    }
    await page.click('#btn-backup');
    if (passphrase == null || passphrase === confirmation) await answerPrompt(path);
  }
  async function answerPassphrase(passphrase) {
    await page.waitForSelector('.confirm-overlay.visible input[type="password"]');
    await page.fill('.confirm-overlay .prompt-input', passphrase);
    await page.click('.confirm-overlay .confirm-ok');
  }
  const hideStatus = () => page.evaluate(() => document.getElementById('backup-status').classList.add('hidden'));
  async function reloadTree() {
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  }
  async function changeCatalogue() {
    await page.click('#settings-close');
    const [victim] = await invoke(page, 'db_get_servers');
    await invoke(page, 'db_delete_server', { id: victim.id });
    const dev = (await invoke(page, 'db_get_groups')).find((g) => g.name === 'dev');
    await invoke(page, 'db_add_group', { name: `scratch-${Date.now()}`, parentId: dev.id });
    await reloadTree();
  }

  test('sealed backup: typed twice, no password in the file, wrong passphrase changes nothing', async () => {
    await reloadTree();
    const before = await catalogueShape();
    const path = join(app.home, 'sealed.json');
    await openBackupPage();
    assert.ok(!(await page.isVisible('#backup-plain-warning')), 'sealing is the default');

    await backupTo(path, { passphrase: 'tide crest', confirmation: 'tide crust' });
    await waitStatus('백업 실패: ');
    assert.equal(await statusText(), '백업 실패: 두 백업 암호가 서로 다릅니다.');
    await hideStatus();

    await backupTo(path, { passphrase: 'tide crest' });
    await waitStatus('백업 완료: ');
    assert.equal(await statusText(), '백업 완료: sealed.json');
    assert.equal(await page.inputValue('#backup-passphrase'), '', 'the passphrase leaves the page');
    assert.equal(statSync(path).mode & 0o777, 0o600);
    const text = readFileSync(path, 'utf8');
    const envelope = JSON.parse(text);
    assert.deepEqual(Object.keys(envelope), ['format', 'version', 'kdf', 'salt', 'n', 'r', 'p', 'cipher', 'nonce', 'data']);
    assert.deepEqual([envelope.format, envelope.version, envelope.kdf, envelope.cipher], ['tidecrest-backup', 2, 'scrypt', 'aes-256-gcm']);
    // The sealed bytes are random: a short secret like "jpw" turns up in their base64 by chance, so
    // the clear-text check reads the envelope without them and the sealed bytes undecoded.
    const { data, ...header } = envelope;
    const sealed = Buffer.from(data, 'base64');
    for (const secret of ['pw-web-01', 'jpw', 'db.internal']) {
      assert.ok(!JSON.stringify(header).includes(secret), `${secret} is not in the envelope's fields`);
    }
    for (const secret of ['pw-web-01', 'db.internal']) assert.ok(!sealed.includes(secret), `${secret} is not sealed in the clear`);
    assert.equal(openEnvelope(envelope, 'tide crest').servers.find((s) => s.name === 'devbox').tunnel_password, 'jpw',
      'the passphrase opens the file with standard scrypt and AES-GCM');

    await changeCatalogue();
    const changed = await catalogueShape();
    await openBackupPage();
    await restoreFrom(path, 'replace');
    await answerPassphrase('tide crust');
    await waitStatus('복구 실패: ');
    assert.equal(await statusText(), '복구 실패: 백업 암호가 맞지 않거나 파일이 손상되었습니다.');
    assert.deepEqual(await catalogueShape(), changed, 'a wrong passphrase changes nothing');
    await hideStatus();

    await restoreFrom(path, 'replace');
    await answerPassphrase('tide crest');
    await waitStatus('복구 완료: ');
    const after = await catalogueShape();
    assert.deepEqual(after.groups, before.groups);
    assert.deepEqual(after.servers, before.servers, 'passwords and tunnel fields come back');
    await page.click('#settings-close');
  });

  test('a version 1 file, saved without a passphrase, restores in "replace" mode with new ids', async () => {
    await reloadTree();
    const devbox = (await invoke(page, 'db_get_servers')).find((s) => s.name === 'devbox');
    await invoke(page, 'db_add_forward', { forward: {
      server_id: devbox.id, name: 'db', kind: 'local', listen_port: 15432, target_host: 'db.lan', target_port: 5432,
    } });
    const before = await catalogueShape();
    const path = join(app.home, 'catalogue.json');
    await openBackupPage();
    await page.check('#backup-plain');
    assert.ok(await page.isVisible('#backup-plain-warning'), 'the warning shows while ticked');
    assert.ok(await page.isDisabled('#backup-passphrase'));
    await backupTo(path);
    await waitStatus('백업 완료: ');
    assert.equal(await statusText(), '백업 완료: catalogue.json');
    assert.equal(await page.getAttribute('#backup-status', 'class'), 'backup-status-ok');
    assert.equal(statSync(path).mode & 0o777, 0o600, 'the file holds passwords: owner only');
    const text = readFileSync(path, 'utf8');
    const file = JSON.parse(text);
    assert.deepEqual(Object.keys(file), ['version', 'groups', 'servers', 'forwards']);
    assert.equal(file.version, 1);
    assert.deepEqual(file.groups, await invoke(page, 'db_get_groups'));
    assert.deepEqual(file.servers, await invoke(page, 'db_get_servers'));
    assert.deepEqual(file.forwards, await invoke(page, 'db_get_forwards'));
    assert.equal(text, JSON.stringify(file, null, 2));
    assert.equal(file.servers.find((s) => s.name === 'devbox').tunnel_password, 'jpw');
    await page.uncheck('#backup-plain');

    await changeCatalogue();
    assert.notDeepEqual((await catalogueShape()).groups, before.groups);

    await openBackupPage();
    await restoreFrom(path, 'replace');
    await waitStatus('복구 ');
    assert.equal(await statusText(), `복구 완료: 그룹 ${file.groups.length}개, 서버 ${file.servers.length}개`);
    const after = await catalogueShape();
    assert.deepEqual(after.groups, before.groups);
    assert.deepEqual(after.servers, before.servers);
    assert.deepEqual(after.ids.filter((id) => before.ids.includes(id)), [], 'every group and server is new');
    assert.deepEqual(await invoke(page, 'db_get_all_services'), [], 'services are not part of a backup');
    const restoredDevbox = (await invoke(page, 'db_get_servers')).find((s) => s.name === 'devbox');
    assert.deepEqual((await invoke(page, 'db_get_forwards')).map((f) => [f.name, f.server_id, f.listen_port]),
      [['db', restoredDevbox.id, 15432]], 'a forward follows its server to the new id');
    // The tree shows the restored groups, nested as before.
    const prod = (await invoke(page, 'db_get_groups')).find((g) => g.name === 'prod');
    await page.click('#settings-close');
    await expandGroup(page, prod.id);
    await page.waitForSelector(`.tree-group:has(> .tree-group-header[data-group-id="${prod.id}"]) .tree-group-name:text-is("prod-db")`);
  });

  test('restore failures: the exact texts, every refused entry named, and nothing changed', async () => {
    await openBackupPage();
    const before = await catalogueShape();
    const entry = (name, extra) => ({ name, host: 'h', port: 22, user: 'u', auth_type: 'password', ...extra });
    const refusedEntries = JSON.stringify({
      version: 1,
      groups: [{ id: 1, name: 'fine' }],
      servers: [
        entry('ok'),
        { name: 'a', host: 'h', user: 'u', auth_type: 'password' },
        entry('evil', { host: '-oProxyCommand=x' }),
        entry('nl', { user: 'root\nx' }),
        entry('zero', { port: 0 }),
      ],
    });
    const nameRule = 'a name that does not start with "-" and holds no white space or control characters';
    const bad = [
      ['groups-object.json', '{"version": 1, "groups": {"1": {"name": "x"}}, "servers": []}', '백업 파일 형식이 올바르지 않습니다.'],
      ['not-json.json', '{"version": 1, "groups": [', '유효하지 않은 JSON 파일입니다.'],
      ['refused.json', refusedEntries, [
        '받아들일 수 없는 항목이 있어 아무것도 바꾸지 않았습니다.',
        '서버 2 "a": must be an object with the key "port"',
        `서버 3 "evil": must be an object whose "host" is ${nameRule}`,
        `서버 4 "nl": must be an object whose "user" is ${nameRule}`,
        '서버 5 "zero": must be an object whose "port" is an integer from 1 to 65535',
      ].join('\n')],
    ];
    for (const [name, content, message] of bad) {
      const path = join(app.home, name);
      writeFileSync(path, content);
      await restoreFrom(path, 'replace');
      await waitStatus('복구 실패: ');
      assert.equal(await statusText(), `복구 실패: ${message}`, name);
      assert.equal(await page.getAttribute('#backup-status', 'class'), 'backup-status-error');
      assert.deepEqual(await catalogueShape(), before, `${name} changed nothing, even in "replace" mode`);
      await page.evaluate(() => document.getElementById('backup-status').classList.add('hidden'));
    }

    // Merge fails at the first group whose name exists; the groups made before it go again.
    const merge = join(app.home, 'merge.json');
    writeFileSync(merge, JSON.stringify({
      version: 1,
      groups: [{ id: 1, name: 'fresh', sort_order: 0, parent_id: null }, { id: 2, name: 'prod', sort_order: 0, parent_id: null }],
      servers: [{ name: 'never', host: 'h', port: 22, user: 'u', auth_type: 'password', group_id: 1 }],
    }));
    await restoreFrom(merge, 'merge');
    await waitStatus('복구 실패: ');
    assert.equal(await statusText(), '복구 실패: 같은 이름의 그룹이 이미 있습니다: "prod"');
    assert.deepEqual(await catalogueShape(), before);
    await page.click('#settings-close');
  });
});
