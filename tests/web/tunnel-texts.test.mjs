import assert from 'node:assert/strict';
import test from 'node:test';

import { forwardFromForm, forwardSummary, stateLabel } from '../../web/catalogue/tunnel-texts.js';

const form = (change = {}) => ({
  id: null, serverId: 3, name: 'db', kind: 'local', allowOthers: false, listenAddress: '0.0.0.0',
  listenPort: '15432', targetHost: 'db.lan', targetPort: '5432', autoStart: true, ...change,
});

test('the editor keeps loopback unless other computers are allowed, and checks every field', () => {
  assert.deepEqual(forwardFromForm(form()).forward, {
    id: null, server_id: 3, name: 'db', kind: 'local', listen_address: '127.0.0.1', listen_port: 15432,
    target_host: 'db.lan', target_port: 5432, auto_start: true,
  });
  assert.equal(forwardFromForm(form({ allowOthers: true })).forward.listen_address, '0.0.0.0');
  const socks = forwardFromForm(form({ kind: 'dynamic', targetHost: '', targetPort: '' })).forward;
  assert.equal(socks.target_host, null);
  const refused = [
    [{ name: ' ' }, '이름을 입력하세요.'],
    [{ listenPort: '0' }, '포트는 1부터 65535 사이의 숫자여야 합니다.'],
    [{ targetPort: '70000' }, '포트는 1부터 65535 사이의 숫자여야 합니다.'],
    [{ targetHost: '' }, '대상 호스트와 포트를 입력하세요.'],
    [{ allowOthers: true, listenAddress: '-oProxyCommand=x' }, '주소에는 영문자, 숫자와 ".-_:"만 쓸 수 있고 "-"로 시작할 수 없습니다.'],
    [{ targetHost: 'a b' }, '주소에는 영문자, 숫자와 ".-_:"만 쓸 수 있고 "-"로 시작할 수 없습니다.'],
  ];
  for (const [change, error] of refused) assert.equal(forwardFromForm(form(change)).error, error, JSON.stringify(change));
});

test('states and addresses read as the panel shows them', () => {
  assert.equal(stateLabel(undefined), '중지됨');
  assert.equal(stateLabel({ state: 'running', reason: '' }), '동작 중');
  assert.equal(stateLabel({ state: 'failed', reason: '포트가 이미 사용 중입니다' }), '실패: 포트가 이미 사용 중입니다');
  const f = { kind: 'local', listen_address: '127.0.0.1', listen_port: 15432, target_host: '::1', target_port: 5432 };
  assert.equal(forwardSummary(f), '127.0.0.1:15432 → 서버 쪽 [::1]:5432');
  assert.equal(forwardSummary({ ...f, kind: 'dynamic' }), '127.0.0.1:15432 (SOCKS)');
});
