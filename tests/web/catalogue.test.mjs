import assert from 'node:assert/strict';
import { test } from 'node:test';
import { buildGroupTree, groupOptions, isGroupDescendant } from '../../web/catalogue/group-tree.js';
import { buildExtraUser, buildServerInput } from '../../web/catalogue/server-input.js';
import { withConnection } from '../../web/catalogue/recent.js';

const groups = [
  { id: 1, name: 'A', parent_id: null },
  { id: 2, name: 'B', parent_id: 1 },
  { id: 3, name: 'C', parent_id: 2 },
  { id: 4, name: 'Orphan', parent_id: 99 },
];

test('group forest: nesting, and a missing parent makes a root', () => {
  const { roots, byId } = buildGroupTree(groups);
  assert.deepEqual(roots.map((n) => n.group.name), ['A', 'Orphan']);
  assert.deepEqual(byId.get(1).children.map((n) => n.group.name), ['B']);
  assert.deepEqual(groupOptions(groups).map((o) => o.text), ['A', '\u00a0\u00a0B', '\u00a0\u00a0\u00a0\u00a0C', 'Orphan']);
});

test('isGroupDescendant walks up from the second group', () => {
  assert.equal(isGroupDescendant(groups, 1, 3), true);
  assert.equal(isGroupDescendant(groups, 2, 3), true);
  assert.equal(isGroupDescendant(groups, 3, 1), false);
  assert.equal(isGroupDescendant(groups, 1, 1), false);
  assert.equal(isGroupDescendant(groups, 1, 4), false);
  assert.equal(isGroupDescendant(groups, 1, 42), false);
});

const form = {
  id: '', name: ' web ', host: ' 10.0.0.1 ', port: '', user: ' ubuntu ', authType: 'password',
  password: 'pw', keyPath: '~/.ssh/id', groupId: '', tunnelEnabled: false,
  tunnelHost: 'jump', tunnelPort: '2222', tunnelUser: 'j', tunnelAuthType: 'key',
  tunnelPassword: 'tp', tunnelKeyPath: ' ~/k ',
};

test('server input: required fields, port defaults, credentials of the chosen kind only', () => {
  for (const missing of ['name', 'host', 'user']) {
    assert.equal(buildServerInput({ ...form, [missing]: '  ' }).error, '이름, 호스트, 사용자명은 필수입니다.');
  }
  assert.equal(buildServerInput({ ...form, tunnelEnabled: true, tunnelUser: '' }).error,
    'SSH 터널링을 사용하려면 터널 호스트와 사용자명이 필요합니다.');
  const plain = buildServerInput(form).server;
  assert.deepEqual(plain, {
    id: null, name: 'web', host: '10.0.0.1', port: 22, user: 'ubuntu', auth_type: 'password', password: 'pw',
    key_path: null, group_id: null, tunnel_enabled: false, tunnel_host: null, tunnel_port: null, tunnel_user: null,
    tunnel_auth_type: null, tunnel_password: null, tunnel_key_path: null, session_log: null,
  });
  assert.equal(buildServerInput({ ...form, sessionLog: 'raw' }).server.session_log, 'raw');
  assert.equal(buildServerInput({ ...form, sessionLog: 'verbose' }).server.session_log, null, 'only the three styles');
  const keyed = buildServerInput({ ...form, id: '7', authType: 'key', port: '0', groupId: '3', tunnelEnabled: true }).server;
  assert.equal(keyed.id, 7);
  assert.equal(keyed.port, 22);
  assert.equal(keyed.password, null, 'switching to a key drops the stored password');
  assert.equal(keyed.key_path, '~/.ssh/id');
  assert.equal(keyed.group_id, 3);
  assert.deepEqual([keyed.tunnel_port, keyed.tunnel_password, keyed.tunnel_key_path], [2222, null, '~/k']);
});

test('server input: a port outside 1 to 65535 is said in the dialog, the jump host\'s only when used', () => {
  const text = '포트는 1부터 65535 사이의 숫자여야 합니다.';
  const cases = [
    [{ port: '70000' }, text],
    [{ port: '-1' }, text],
    [{ port: '65535' }, undefined],
    [{ port: '1' }, undefined],
    [{ tunnelEnabled: true, tunnelPort: '65536' }, text],
    [{ tunnelEnabled: false, tunnelPort: '65536' }, undefined],
  ];
  for (const [change, invalid] of cases) {
    const r = buildServerInput({ ...form, ...change });
    assert.equal(r.invalid, invalid, JSON.stringify(change));
    assert.equal(r.server === undefined, invalid !== undefined, 'nothing to send when refused');
  }
});

test('extra user form', () => {
  assert.equal(buildExtraUser({ label: ' ', user: 'x' }).error, '표시명과 사용자명은 필수입니다.');
  assert.deepEqual(buildExtraUser({ label: ' admin ', user: 'root', authType: 'key', password: 'p', keyPath: '' }).entry,
    { label: 'admin', user: 'root', auth_type: 'key', password: null, key_path: null });
});

test('recent list keeps five, newest first, one per server', () => {
  let list = [];
  for (let id = 1; id <= 6; id++) list = withConnection(list, id, id * 1000);
  assert.deepEqual(list.map((r) => r.id), [6, 5, 4, 3, 2]);
  list = withConnection(list, 3, 9000);
  assert.deepEqual(list.map((r) => r.id), [3, 6, 5, 4, 2]);
  assert.equal(list[0].ts, 9000);
});
