// Hosts of the SSH client configuration against the catalogue: which of them can be imported,
// the server each becomes, and how the outcome reads. Free of the DOM and of the store.

export const SSH_IMPORT_TEXTS = {
  exists: '이미 카탈로그에 있음',
  skippedExisting: '건너뜀: 같은 호스트·포트·사용자의 서버가 이미 있습니다.',
  added: '추가됨',
  failed: (text) => `추가 실패: ${text}`,
  leftOut: (keywords) => `제외된 옵션: ${keywords.join(', ')}`,
  keyPath: (path) => `키: ${path}`,
  jump: (j) => `경유: ${j.user}@${j.host}:${j.port}`,
  noEntries: '가져올 Host 항목이 없습니다.',
  source: (file) => `${file}의 Host 항목입니다. 와일드카드 패턴은 목록에 나오지 않습니다.`,
  readFailed: (text) => `SSH 설정을 읽지 못했습니다: ${text}`,
  summary: (added) => `서버 ${added}개를 추가했습니다.`,
};

// A server is the same one when it logs in at the same place: host (in any case), port, user.
const endpointKey = (host, port, user) => `${String(host).toLowerCase()}\n${port}\n${user}`;

export const catalogueEndpoints = (servers) => new Set(servers.map((s) => endpointKey(s.host, s.port, s.user)));

export const entryEndpoint = (entry) => endpointKey(entry.host, entry.port, entry.user);

// "refused" when the native side will not offer the entry, "exists" when the catalogue already
// has its endpoint, otherwise "new".
export function entryStatus(entry, endpoints) {
  if (entry.refused) return 'refused';
  return endpoints.has(entryEndpoint(entry)) ? 'exists' : 'new';
}

export const entryAddress = (entry) => `${entry.user}@${entry.host}:${entry.port}`;

// What the entry brings besides its address, and what it leaves behind.
export function entryDetails(entry) {
  const details = [];
  if (entry.key_path) details.push(SSH_IMPORT_TEXTS.keyPath(entry.key_path));
  if (entry.jump) details.push(SSH_IMPORT_TEXTS.jump(entry.jump));
  return details;
}

export const entryNote = (entry) => (entry.left_out.length ? SSH_IMPORT_TEXTS.leftOut(entry.left_out) : '');

// The store's server input: a key file means key login, otherwise a password asked for at
// connection time; a jump host becomes the tunnel fields the same way.
export function serverInputFromSshEntry(entry, groupId) {
  const { jump } = entry;
  return {
    id: 0,
    name: entry.name,
    host: entry.host,
    port: entry.port,
    user: entry.user,
    auth_type: entry.key_path ? 'key' : 'password',
    password: null,
    key_path: entry.key_path ?? null,
    group_id: groupId,
    tunnel_enabled: Boolean(jump),
    tunnel_host: jump?.host ?? null,
    tunnel_port: jump?.port ?? null,
    tunnel_user: jump?.user ?? null,
    tunnel_auth_type: jump ? (jump.key_path ? 'key' : 'password') : null,
    tunnel_password: null,
    tunnel_key_path: jump?.key_path ?? null,
  };
}

// The line the report shows for an added entry: with what was left out of it.
export function addedText(entry) {
  const note = entryNote(entry);
  return note ? `${SSH_IMPORT_TEXTS.added} (${note})` : SSH_IMPORT_TEXTS.added;
}
