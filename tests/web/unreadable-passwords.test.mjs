import assert from 'node:assert/strict';
import { test } from 'node:test';
import { keptUnreadable, passwordsToAsk, unreadableCount, unreadableServerIds } from '../../web/catalogue/unreadable.js';

const base = { id: 1, host: 'h', user: 'u', auth_type: 'password', tunnel_enabled: true, tunnel_host: 'j', tunnel_user: 'ju', tunnel_auth_type: 'password' };

test('opening asks only for the unreadable passwords its login needs, the jump host first', () => {
  const cases = [
    [{}, []],
    [{ password_unreadable: true }, ['password']],
    [{ password_unreadable: true, tunnel_password_unreadable: true }, ['tunnel_password', 'password']],
    [{ password_unreadable: true, auth_type: 'key' }, []],
    [{ tunnel_password_unreadable: true, tunnel_enabled: false }, []],
    [{ tunnel_password_unreadable: true, tunnel_auth_type: 'key' }, []],
  ];
  for (const [changes, keys] of cases) {
    assert.deepEqual(passwordsToAsk({ ...base, ...changes }).map((p) => p.key), keys, JSON.stringify(changes));
  }
  assert.deepEqual(passwordsToAsk({ ...base, tunnel_password_unreadable: true })[0], { key: 'tunnel_password', user: 'ju', host: 'j' });
});

test('a save keeps an unreadable password only while its field stays empty and it is still wanted', () => {
  const loaded = { ...base, password_unreadable: true, tunnel_password_unreadable: true };
  const input = { auth_type: 'password', password: null, tunnel_enabled: true, tunnel_auth_type: 'password', tunnel_password: null };
  assert.deepEqual(keptUnreadable(loaded, input), { password_unreadable: true, tunnel_password_unreadable: true });
  assert.deepEqual(keptUnreadable(loaded, { ...input, password: 'new', tunnel_password: 'new' }), { password_unreadable: false, tunnel_password_unreadable: false });
  assert.deepEqual(keptUnreadable(loaded, { ...input, auth_type: 'key', tunnel_enabled: false }), { password_unreadable: false, tunnel_password_unreadable: false });
  assert.deepEqual(keptUnreadable(undefined, input), { password_unreadable: false, tunnel_password_unreadable: false });
});

test('counting and marking unreadable passwords covers servers and their extra users', () => {
  const servers = [{ id: 1, password_unreadable: true, tunnel_password_unreadable: true }, { id: 2 }, { id: 3 }];
  const users = [{ server_id: 3, password_unreadable: true }, { server_id: 2 }];
  assert.equal(unreadableCount(servers, users), 3);
  assert.deepEqual([...unreadableServerIds(servers, users)].sort(), [1, 3]);
  assert.equal(unreadableCount([{ id: 1 }], []), 0);
});
