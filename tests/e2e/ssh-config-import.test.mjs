// Importing servers from the SSH client configuration of a private home, through the settings
// dialog of the real page against a real store.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, scratchHome, startServer } from './support/app.mjs';
import { expandGroup, invoke } from './support/page.mjs';

const CONFIG = `# Work hosts; the jump host lives in its own file.
Include conf.d/*.conf

Host web
  HostName 10.1.0.5
  User deploy
  IdentityFile "~/keys/web key"
  ForwardAgent yes

HOST db
  hostname=db.internal
  User postgres
  Port 2222
  ProxyJump bastion

Host *.corp !skip.corp
  User corp

Host dup
  HostName 10.9.9.9
  User ops

Host bad
  HostName -oProxyCommand=x
`;

const INCLUDED = `Host bastion
  HostName 192.0.2.10
  User jumper
  Port 2200
  IdentityFile ~/.ssh/jump_key
`;

describe('import from the SSH configuration', () => {
  let app;
  let browser;
  let page;
  let home;
  let groupId;

  before(async () => {
    home = scratchHome();
    mkdirSync(join(home, '.ssh', 'conf.d'), { recursive: true });
    writeFileSync(join(home, '.ssh', 'config'), CONFIG);
    writeFileSync(join(home, '.ssh', 'conf.d', 'jump.conf'), INCLUDED);
    app = await startServer({ home });
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 900 });
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    groupId = (await invoke(page, 'db_add_group', { name: 'imported', parentId: null })).id;
    await invoke(page, 'db_add_server', {
      server: {
        id: 0, name: 'already here', host: '10.9.9.9', port: 22, user: 'ops', auth_type: 'password', password: null,
        key_path: null, group_id: null, tunnel_enabled: false,
      },
    });
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  const texts = (selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));
  const row = (name) => `#ssh-import-list .ssh-import-row[data-name="${name}"]`;

  async function openImportPage() {
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("설정")');
    await page.click('.settings-tab[data-tab="import"]');
    await page.waitForSelector('#panel-import:not(.hidden)');
  }

  test('lists the hosts of the file and its include, marks the catalogued and the refused ones', async () => {
    await openImportPage();
    await page.waitForSelector('#ssh-import-list .ssh-import-row');
    assert.deepEqual(await texts('#ssh-import-list .ssh-import-name'), ['bastion', 'web', 'db', 'dup', 'bad']);
    assert.ok((await page.textContent('#ssh-import-source')).startsWith(join(home, '.ssh', 'config')));
    assert.ok(await page.isHidden('#ssh-import-problems'));

    assert.equal(await page.textContent(`${row('web')} .ssh-import-addr`), 'deploy@10.1.0.5:22');
    assert.equal(await page.textContent(`${row('web')} .ssh-import-detail`), `키: ${home}/keys/web key`);
    assert.equal(await page.textContent(`${row('web')} .ssh-import-note`), '제외된 옵션: ForwardAgent');
    assert.equal(await page.textContent(`${row('db')} .ssh-import-addr`), 'postgres@db.internal:2222');
    assert.equal(await page.textContent(`${row('db')} .ssh-import-detail`), '경유: jumper@192.0.2.10:2200');
    for (const name of ['bastion', 'web', 'db']) assert.ok(await page.isChecked(`${row(name)} input`), name);

    assert.equal(await page.textContent(`${row('dup')} .ssh-import-mark`), '이미 카탈로그에 있음');
    assert.ok(await page.isDisabled(`${row('dup')} input`));
    assert.match(await page.textContent(`${row('bad')} .ssh-import-mark`), /^가져올 수 없음: /);
    assert.ok(await page.isDisabled(`${row('bad')} input`));
  });

  test('imports the ticked hosts into the chosen group and reports each entry', async () => {
    await page.uncheck(`${row('bastion')} input`);
    await page.selectOption('#ssh-import-group', String(groupId));
    await page.click('#btn-ssh-import');
    await page.waitForSelector('#ssh-import-report:not(.hidden)');
    assert.deepEqual(await texts('#ssh-import-report li'), [
      '서버 2개를 추가했습니다.',
      'web 추가됨 (제외된 옵션: ForwardAgent)',
      'db 추가됨',
      'dup 건너뜀: 같은 호스트·포트·사용자의 서버가 이미 있습니다.',
      'bad 가져올 수 없음: 호스트 또는 사용자 이름이 \'-\'로 시작하거나 공백·제어 문자를 포함합니다.',
    ]);

    const servers = await invoke(page, 'db_get_servers');
    const pick = (name) => {
      const s = servers.find((x) => x.name === name);
      assert.ok(s, `${name} is in the catalogue`);
      const { id, sort_order, ...rest } = s;
      return rest;
    };
    assert.deepEqual(pick('web'), {
      name: 'web', host: '10.1.0.5', port: 22, user: 'deploy', auth_type: 'key', password: null,
      key_path: `${home}/keys/web key`, group_id: groupId, group_name: 'imported', tunnel_enabled: false,
      tunnel_host: null, tunnel_port: null, tunnel_user: null, tunnel_auth_type: null, tunnel_password: null, tunnel_key_path: null,
      session_log: null, password_unreadable: false, tunnel_password_unreadable: false,
    });
    assert.deepEqual(pick('db'), {
      name: 'db', host: 'db.internal', port: 2222, user: 'postgres', auth_type: 'password', password: null,
      key_path: null, group_id: groupId, group_name: 'imported', tunnel_enabled: true,
      tunnel_host: '192.0.2.10', tunnel_port: 2200, tunnel_user: 'jumper', tunnel_auth_type: 'key', tunnel_password: null,
      tunnel_key_path: `${home}/.ssh/jump_key`, session_log: null, password_unreadable: false,
      tunnel_password_unreadable: false,
    });
    assert.deepEqual(servers.map((s) => s.name).sort(), ['already here', 'db', 'localhost', 'web']);

    // The list now marks what was added, and the tree shows it in its group.
    for (const name of ['web', 'db']) assert.ok(await page.isDisabled(`${row(name)} input`), name);
    assert.ok(!(await page.isDisabled(`${row('bastion')} input`)));
    await page.click('#settings-close');
    await expandGroup(page, groupId);
    const inGroup = await page.$$eval(
      `.tree-group:has(> .tree-group-header[data-group-id="${groupId}"]) .tree-item-name`,
      (els) => els.map((e) => e.textContent),
    );
    assert.deepEqual(inGroup, ['db', 'web']);
  });

  test('a configuration that cannot be read says why and offers nothing', async () => {
    rmSync(join(home, '.ssh', 'config'));
    mkdirSync(join(home, '.ssh', 'config'));
    await openImportPage();
    await page.waitForSelector('#ssh-import-problems:not(.hidden)');
    assert.match(await page.textContent('#ssh-import-problems'), /^SSH 설정을 읽지 못했습니다: SSH 설정 파일을 읽을 수 없습니다: /);
    assert.deepEqual(await texts('#ssh-import-list .ssh-import-row'), []);
    assert.ok(await page.isDisabled('#btn-ssh-import'));
  });
});
