// The tunnel panel's and forward editor's words and checks, free of the DOM so that node:test
// can run them. The native side checks every field again before it stores or runs a forward.

export const TUNNEL_TEXTS = {
  tab: '터널',
  kinds: { local: '로컬 (-L)', remote: '원격 (-R)', dynamic: '동적 SOCKS (-D)' },
  states: { starting: '시작 중', running: '동작 중', stopped: '중지됨' },
  failedPrefix: '실패: ',
  autoStart: '연결 시 자동 시작',
  allowOthers: '다른 컴퓨터에서 접속 허용',
  addTitle: '포워딩 추가',
  editTitle: '포워딩 편집',
  add: '+ 포워딩 추가',
  empty: '등록된 포워딩이 없습니다. 서버 메뉴의 "터널"이나 아래 버튼으로 추가하세요.',
  start: '시작',
  stop: '중지',
  restart: '재시작',
  nameMissing: '이름을 입력하세요.',
  serverMissing: '서버를 선택하세요.',
  portInvalid: '포트는 1부터 65535 사이의 숫자여야 합니다.',
  addressInvalid: '주소에는 영문자, 숫자와 ".-_:"만 쓸 수 있고 "-"로 시작할 수 없습니다.',
  targetMissing: '대상 호스트와 포트를 입력하세요.',
  deleteConfirm: (name) => `포워딩 "${name}"을(를) 삭제하시겠습니까?`,
  startFailed: (reason) => `포워딩을 시작하지 못했습니다: ${reason}`,
};

export const LOOPBACK = '127.0.0.1';

export const isLoopback = (address) => address === LOOPBACK || address === '::1' || address === 'localhost';

// "동작 중", "실패: 포트가 이미 사용 중입니다 (...)", "중지됨" for a forward that never ran.
export function stateLabel(status) {
  if (!status) return TUNNEL_TEXTS.states.stopped;
  if (status.state === 'failed') return TUNNEL_TEXTS.failedPrefix + status.reason;
  return TUNNEL_TEXTS.states[status.state] ?? status.state;
}

const hostPort = (host, port) => (host.includes(':') ? `[${host}]:${port}` : `${host}:${port}`);

// "127.0.0.1:15432 → db.lan:5432", "서버 *:8080 → 127.0.0.1:80", "127.0.0.1:1080 (SOCKS)".
export function forwardSummary(f) {
  const listen = hostPort(f.listen_address, f.listen_port);
  if (f.kind === 'dynamic') return `${listen} (SOCKS)`;
  const target = hostPort(f.target_host, f.target_port);
  return f.kind === 'remote' ? `서버 ${listen} → 이 컴퓨터 ${target}` : `${listen} → 서버 쪽 ${target}`;
}

const ADDRESS = /^[A-Za-z0-9._:][A-Za-z0-9._:-]*$/;

function port(text) {
  const n = Number(String(text).trim());
  return Number.isInteger(n) && n >= 1 && n <= 65535 ? n : null;
}

// The editor's fields as the record db_add_forward / db_update_forward take, or {error}. The
// listen address is loopback unless the user allowed other computers.
export function forwardFromForm(form) {
  const name = form.name.trim();
  if (!name) return { error: TUNNEL_TEXTS.nameMissing };
  if (!form.serverId) return { error: TUNNEL_TEXTS.serverMissing };
  const listenAddress = form.allowOthers ? form.listenAddress.trim() : LOOPBACK;
  if (!ADDRESS.test(listenAddress)) return { error: TUNNEL_TEXTS.addressInvalid };
  const listenPort = port(form.listenPort);
  if (listenPort == null) return { error: TUNNEL_TEXTS.portInvalid };
  const forward = {
    id: form.id ?? null,
    server_id: form.serverId,
    name,
    kind: form.kind,
    listen_address: listenAddress,
    listen_port: listenPort,
    target_host: null,
    target_port: null,
    auto_start: Boolean(form.autoStart),
  };
  if (form.kind === 'dynamic') return { forward };
  const targetHost = form.targetHost.trim();
  if (!targetHost || String(form.targetPort).trim() === '') return { error: TUNNEL_TEXTS.targetMissing };
  if (!ADDRESS.test(targetHost)) return { error: TUNNEL_TEXTS.addressInvalid };
  const targetPort = port(form.targetPort);
  if (targetPort == null) return { error: TUNNEL_TEXTS.portInvalid };
  return { forward: { ...forward, target_host: targetHost, target_port: targetPort } };
}
