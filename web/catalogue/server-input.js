// The server record the dialog saves, built from what the form holds. Free of the DOM.

const portOr22 = (text) => {
  const n = parseInt(String(text ?? ''), 10);
  return Number.isFinite(n) && n !== 0 ? n : 22;
};

const PORT_RANGE_TEXT = '포트는 1부터 65535 사이의 숫자여야 합니다.';
const portInRange = (port) => port >= 1 && port <= 65535;

// `form` holds the raw field values; `id` is null when adding. Returns {error} (a required field
// is empty: an alert), {invalid} (a value the store refuses: said in the dialog) or {server}.
export function buildServerInput(form) {
  const name = String(form.name ?? '').trim();
  const host = String(form.host ?? '').trim();
  const user = String(form.user ?? '').trim();
  if (!name || !host || !user) return { error: '이름, 호스트, 사용자명은 필수입니다.' };
  const tunnelOn = Boolean(form.tunnelEnabled);
  const tunnelHost = String(form.tunnelHost ?? '').trim();
  const tunnelUser = String(form.tunnelUser ?? '').trim();
  if (tunnelOn && (!tunnelHost || !tunnelUser)) {
    return { error: 'SSH 터널링을 사용하려면 터널 호스트와 사용자명이 필요합니다.' };
  }
  const port = portOr22(form.port);
  const tunnelPort = portOr22(form.tunnelPort);
  if (!portInRange(port) || (tunnelOn && !portInRange(tunnelPort))) return { invalid: PORT_RANGE_TEXT };
  const authType = form.authType;
  const tunnelAuth = form.tunnelAuthType;
  const groupId = form.groupId === '' || form.groupId == null ? null : parseInt(form.groupId, 10);
  return {
    server: {
      id: form.id === '' || form.id == null ? null : parseInt(form.id, 10),
      name,
      host,
      port,
      user,
      auth_type: authType,
      password: authType === 'password' ? form.password || null : null,
      key_path: authType === 'key' ? String(form.keyPath ?? '').trim() || null : null,
      group_id: Number.isFinite(groupId) ? groupId : null,
      tunnel_enabled: tunnelOn,
      tunnel_host: tunnelOn ? tunnelHost : null,
      tunnel_port: tunnelOn ? tunnelPort : null,
      tunnel_user: tunnelOn ? tunnelUser : null,
      tunnel_auth_type: tunnelOn ? tunnelAuth : null,
      tunnel_password: tunnelOn && tunnelAuth === 'password' ? form.tunnelPassword || null : null,
      tunnel_key_path: tunnelOn && tunnelAuth === 'key' ? String(form.tunnelKeyPath ?? '').trim() || null : null,
      session_log: ['off', 'plain', 'raw'].includes(form.sessionLog) ? form.sessionLog : null,
    },
  };
}

// One extra user from the inline form, or {error}.
export function buildExtraUser(form) {
  const label = String(form.label ?? '').trim();
  const user = String(form.user ?? '').trim();
  if (!label || !user) return { error: '표시명과 사용자명은 필수입니다.' };
  return {
    entry: {
      label,
      user,
      auth_type: form.authType,
      password: form.authType === 'password' ? form.password || null : null,
      key_path: form.authType === 'key' ? String(form.keyPath ?? '').trim() || null : null,
    },
  };
}

// The name a login typed as user@host:port goes by: itself, the port left out when it is 22.
export const quickLoginName = ({ user, host, port }) => (port === 22 ? `${user}@${host}` : `${user}@${host}:${port}`);

// Such a login saved as it stands: named after itself, ungrouped, asking for its password in the
// terminal.
export function quickServerInput(login) {
  const { user, host, port } = login;
  return buildServerInput({ name: quickLoginName(login), host, user, port, authType: 'password', groupId: null }).server;
}
