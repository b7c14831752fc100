import assert from 'node:assert/strict';
import { test } from 'node:test';
import { clearRecent, loadRecent, recordConnection, relativeTime, RECENT_KEY } from '../../web/catalogue/recent.js';
import {
  backupFileName, backupJson, checkPassphrase, isSealedBackup, parseBackup,
} from '../../web/catalogue/restore-plan.js';
import {
  buildServiceInput, filterServices, relatedCandidates, serverMatches, serviceGroupNames, svcIcon, svcLabel,
} from '../../web/catalogue/service-kinds.js';

const MIN = 60 * 1000;
const DAY = 24 * 60 * MIN;

test('relativeTime: minutes, hours and days up to a week, then the date', () => {
  const now = Date.UTC(2026, 11, 15, 12, 0, 0);
  const cases = [
    [59 * 1000, '방금'],
    [MIN, '1분 전'],
    [59 * MIN + 59 * 1000, '59분 전'],
    [60 * MIN, '1시간 전'],
    [DAY - 1, '23시간 전'],
    [DAY, '1일 전'],
    [6 * DAY, '6일 전'],
  ];
  for (const [age, text] of cases) assert.equal(relativeTime(now - age, now), text, `age ${age} ms`);
  const weekOld = now - 7 * DAY;
  const shown = relativeTime(weekOld, now);
  assert.equal(shown, new Date(weekOld).toLocaleDateString('ko-KR', { month: 'short', day: 'numeric' }));
  assert.match(shown, /8/);
  assert.doesNotMatch(shown, /2026/);
});

function memoryStorage(initial = {}) {
  const m = new Map(Object.entries(initial));
  return {
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => m.set(k, String(v)),
    removeItem: (k) => m.delete(k),
    raw: (k) => m.get(k),
  };
}

test('recordConnection keeps the five newest, one per server, through storage', () => {
  const storage = memoryStorage();
  for (let id = 1; id <= 6; id++) recordConnection({ id, name: `s${id}` }, storage);
  assert.deepEqual(loadRecent(storage).map((r) => r.id), [6, 5, 4, 3, 2]);
  recordConnection({ id: 4 }, storage);
  const list = loadRecent(storage);
  assert.deepEqual(list.map((r) => r.id), [4, 6, 5, 3, 2]);
  assert.ok(list.every((r) => Number.isFinite(r.ts)));
  clearRecent(storage);
  assert.equal(storage.raw(RECENT_KEY), undefined);
  assert.deepEqual(loadRecent(memoryStorage({ [RECENT_KEY]: '{not json' })), []);
  assert.deepEqual(loadRecent(memoryStorage({ [RECENT_KEY]: '{"id":1}' })), []);
});

test('parseBackup reads what backupJson wrote and refuses what is no backup', () => {
  const groups = [{ id: 1, name: 'g', sort_order: 0, parent_id: null }];
  const servers = [{
    id: 5, name: 's', host: 'h', port: 2222, user: 'u', auth_type: 'key', password: null, key_path: '~/.ssh/k',
    group_id: 1, group_name: 'g', tunnel_enabled: true, tunnel_host: 'j', tunnel_port: 22, tunnel_user: 'ju',
    tunnel_auth_type: 'password', tunnel_password: 'tp', tunnel_key_path: null, sort_order: 0,
  }];
  const forwards = [{ id: 2, server_id: 5, name: 'db', kind: 'local', listen_address: '127.0.0.1', listen_port: 15432,
    target_host: 'db.lan', target_port: 5432, auto_start: true, sort_order: 0 }];
  const text = backupJson(groups, servers, forwards);
  assert.ok(text.startsWith('{\n  "version": 1,\n  "groups": [\n    {'));
  assert.deepStrictEqual(parseBackup(text), { groups, servers, forwards });
  assert.equal(backupFileName(new Date(Date.UTC(2026, 0, 5, 23, 59))), 'tidecrest-backup-2026-01-05.json');

  const refused = [
    ['not json', '유효하지 않은 JSON 파일입니다.'],
    ['null', '백업 파일 형식이 올바르지 않습니다.'],
    ['{"groups": {}, "servers": []}', '백업 파일 형식이 올바르지 않습니다.'],
    ['{"groups": [], "servers": {"0": {}}}', '백업 파일 형식이 올바르지 않습니다.'],
    ['{"groups": []}', '백업 파일 형식이 올바르지 않습니다.'],
    ['{"groups": [], "servers": [], "forwards": {}}', '백업 파일 형식이 올바르지 않습니다.'],
  ];
  for (const [input, message] of refused) assert.throws(() => parseBackup(input), { message }, input);
  // A backup made before forwards were kept has none to restore.
  assert.deepStrictEqual(parseBackup('{"version": 7, "groups": [], "servers": [], "extra": 1}'),
    { groups: [], servers: [], forwards: undefined });

  // A sealed file is told apart from a document by its format name alone.
  assert.equal(isSealedBackup('{"format": "tidecrest-backup", "version": 2}'), true);
  assert.equal(isSealedBackup(text), false);
  assert.equal(isSealedBackup('null'), false);
  assert.throws(() => isSealedBackup('{"format"'), { message: '유효하지 않은 JSON 파일입니다.' });
});

test('checkPassphrase: typed twice the same, unless saved without one', () => {
  const cases = [
    [{ plain: false, passphrase: 'a b', confirmation: 'a b' }, undefined],
    [{ plain: false, passphrase: '', confirmation: '' }, '백업 암호를 입력하거나 "암호 없이 저장"을 선택하세요.'],
    [{ plain: false, passphrase: 'abc', confirmation: 'abd' }, '두 백업 암호가 서로 다릅니다.'],
    [{ plain: false, passphrase: 'abc', confirmation: 'abc ' }, '두 백업 암호가 서로 다릅니다.'],
    [{ plain: true, passphrase: '', confirmation: 'x' }, undefined],
  ];
  for (const [fields, error] of cases) assert.equal(checkPassphrase(fields).error, error, JSON.stringify(fields));
});

test('service kinds, search and group filter', () => {
  assert.deepEqual(['web', 'db', 'was', 'etc', 'custom'].map(svcIcon), ['🌐', '🗄', '⚙', '📌', '⚙']);
  assert.deepEqual(['web', 'db', 'was', 'etc', 'custom', 'constructor'].map(svcLabel), ['WEB', 'DB', 'WAS', 'ETC', 'custom', 'constructor']);

  const servers = [
    { id: 1, name: 'Web-01', host: '10.0.0.1', user: 'alice', group_name: 'Prod' },
    { id: 2, name: 'db', host: 'DB.example', user: 'bob', group_name: 'Alpha' },
    { id: 3, name: 'loose', host: 'x', user: 'prod', group_name: null },
    { id: 4, name: 'idle', host: 'y', user: 'u', group_name: 'Zeta' },
  ];
  const match = (q) => servers.filter((s) => serverMatches(s, q)).map((s) => s.id);
  assert.deepEqual(match(''), [1, 2, 3, 4]);
  assert.deepEqual(match('web'), [1]);
  assert.deepEqual(match('db.EX'), [2]);
  assert.deepEqual(match('PROD'), [1], 'the user name is not searched');

  const services = [
    { id: 10, server_id: 1, server_name: 'Web-01', name: 'Home', url: 'https://Shop.example', host: null },
    { id: 11, server_id: 3, server_name: 'loose', name: 'Cache', url: null, host: 'redis.local' },
    { id: 12, server_id: 2, server_name: 'db', name: 'Main DB', url: null, host: null },
    { id: 13, server_id: 1, server_name: 'Web-01', name: 'Api', url: null, host: null },
  ];
  assert.deepEqual(serviceGroupNames(services, servers), ['Alpha', 'Prod']);
  const rows = (q, g) => filterServices(services, servers, q, g).map((s) => s.id);
  assert.deepEqual(rows('', ''), [10, 11, 12, 13]);
  assert.deepEqual(rows('', 'Prod'), [10, 13]);
  assert.deepEqual(rows('shop', ''), [10]);
  assert.deepEqual(rows('REDIS', ''), [11]);
  assert.deepEqual(rows('web-01', 'Alpha'), []);
  assert.deepEqual(rows('main', ''), [12]);

  assert.deepEqual(relatedCandidates(servers, 1, [2]).map((s) => s.id), [3, 4]);
});

test('the service input reads hidden fields and treats an empty or zero port as none', () => {
  const input = buildServiceInput({
    id: '', serverId: '7', name: '  Home ', serviceType: 'web', url: ' https://a ', host: ' h ', port: '0', username: '', notes: '  ',
  });
  assert.deepEqual(input, {
    id: null, serverId: 7, name: 'Home', serviceType: 'web', url: 'https://a', host: 'h', port: null, username: null, notes: null,
  });
  assert.equal(buildServiceInput({ id: '3', serverId: '1', name: 'x', serviceType: 'db', port: '5432' }).port, 5432);
  assert.equal(buildServiceInput({ id: '3', serverId: '1', name: 'x', serviceType: 'db', port: 'abc' }).port, null);
  assert.equal(buildServiceInput({ id: '3', serverId: '1', name: 'x', serviceType: 'db' }).id, 3);
});
