// The connection dialog a click on a server opens: its facts and the three ways to connect.
import { esc, wireOverlay } from '../workspace/helpers.js';
import { catalogueHooks } from './hooks.js';
import { LOCAL_SHELL, isLocalSession } from './local-session.js';

let connTarget = null;

export function closeConnDialog() {
  document.getElementById('conn-overlay').classList.add('hidden');
  connTarget = null;
}

export function openConnDialog(server) {
  connTarget = server;
  document.getElementById('conn-icon').textContent = isLocalSession(server) ? '💻' : '🖥';
  document.getElementById('conn-name').textContent = server.name;
  // A local shell logs nobody in: its user, port and login would only mislead.
  const rows = isLocalSession(server)
    ? [['이름', esc(server.name)], ['종류', LOCAL_SHELL]]
    : [
        ['이름', esc(server.name)],
        ['호스트', esc(server.host)],
        ['포트', esc(server.port)],
        ['사용자', esc(server.user)],
        ['인증', `<span class="auth-badge">${server.auth_type === 'key' ? 'SSH 키' : '비밀번호'}</span>`],
      ];
  if (!isLocalSession(server) && server.auth_type === 'key' && server.key_path) rows.push(['키 파일', esc(server.key_path)]);
  if (server.group_name) rows.push(['그룹', esc(server.group_name)]);
  document.getElementById('conn-details').innerHTML = rows
    .map(([label, value]) => `<div class="conn-row"><span class="conn-label">${label}</span><span class="conn-value">${value}</span></div>`)
    .join('');
  document.getElementById('conn-overlay').classList.remove('hidden');
}

export function initConnDialog() {
  wireOverlay(document.getElementById('conn-overlay'), closeConnDialog);
  const act = (fn) => () => {
    const server = connTarget;
    closeConnDialog();
    if (server) fn(server);
  };
  document.getElementById('conn-edit').addEventListener('click', act((s) => catalogueHooks.openServerModal(s)));
  document.getElementById('conn-btn-services').addEventListener('click', act((s) => catalogueHooks.openServices(s)));
  document.getElementById('conn-btn-sftp').addEventListener('click', act((s) => catalogueHooks.openSftpTab(s)));
  document.getElementById('conn-btn-terminal').addEventListener('click', act((s) => catalogueHooks.openTab(s)));
}
