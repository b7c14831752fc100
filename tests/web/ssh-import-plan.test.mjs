import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  addedText, catalogueEndpoints, entryStatus, serverInputFromSshEntry,
} from '../../web/catalogue/ssh-import-plan.js';

const entry = (extra = {}) => ({
  name: 'web', host: 'web.example', port: 22, user: 'ops', key_path: null, jump: null, left_out: [], refused: null, ...extra,
});

test('entryStatus: the same host in any case, port and user is catalogued; a refusal wins', () => {
  const endpoints = catalogueEndpoints([{ host: 'Web.Example', port: 22, user: 'ops' }]);
  const cases = [
    [entry(), 'exists'],
    [entry({ host: 'WEB.EXAMPLE' }), 'exists'],
    [entry({ port: 2222 }), 'new'],
    [entry({ user: 'Ops' }), 'new'],
    [entry({ host: 'db.example' }), 'new'],
    [entry({ refused: '가져올 수 없음' }), 'refused'],
  ];
  for (const [e, status] of cases) assert.equal(entryStatus(e, endpoints), status, JSON.stringify(e));
});

test('serverInputFromSshEntry: key files choose key login, a jump host fills the tunnel fields', () => {
  const plain = serverInputFromSshEntry(entry(), null);
  assert.equal(plain.auth_type, 'password');
  assert.equal(plain.tunnel_enabled, false);
  assert.equal(plain.tunnel_auth_type, null);

  const input = serverInputFromSshEntry(entry({
    key_path: '/home/me/.ssh/id',
    jump: { host: 'gate', port: 2200, user: 'jumper', key_path: null },
    left_out: ['ForwardAgent'],
  }), 7);
  assert.deepEqual(input, {
    id: 0,
    name: 'web',
    host: 'web.example',
    port: 22,
    user: 'ops',
    auth_type: 'key',
    password: null,
    key_path: '/home/me/.ssh/id',
    group_id: 7,
    tunnel_enabled: true,
    tunnel_host: 'gate',
    tunnel_port: 2200,
    tunnel_user: 'jumper',
    tunnel_auth_type: 'password',
    tunnel_password: null,
    tunnel_key_path: null,
  });
  assert.equal(addedText(entry({ left_out: ['ForwardAgent', 'LocalForward'] })), '추가됨 (제외된 옵션: ForwardAgent, LocalForward)');
  assert.equal(addedText(entry()), '추가됨');
});
