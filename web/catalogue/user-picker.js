// Which login to use, asked when a server has extra users.
import { ownLogin } from './connection-args.js';
import { esc, wireOverlay } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';

const authText = (type) => (type === 'key' ? 'SSH 키' : '비밀번호');

export function hideUserPicker() {
  document.getElementById('user-picker-overlay').classList.add('hidden');
}

export function showUserPicker(server, callback) {
  const overlay = document.getElementById('user-picker-overlay');
  document.getElementById('user-picker-title').textContent = `${server.name} — 사용자 선택`;
  const list = document.getElementById('user-picker-list');
  list.innerHTML = '';
  const choices = [
    { caption: '기본', login: ownLogin(server) },
    ...state.serverUsers.filter((u) => u.server_id === server.id).map((u) => ({ caption: u.label, login: u })),
  ];
  for (const choice of choices) {
    const btn = document.createElement('button');
    btn.className = 'user-picker-item';
    btn.innerHTML = `<span class="upi-label">${esc(choice.caption)}</span><span class="upi-user">${esc(choice.login.user)}</span><span class="upi-auth">${authText(choice.login.auth_type)}</span>`;
    btn.addEventListener('click', () => {
      hideUserPicker();
      callback(choice.login);
    });
    list.appendChild(btn);
  }
  overlay.classList.remove('hidden');
}

export function initUserPicker() {
  wireOverlay(document.getElementById('user-picker-overlay'), hideUserPicker);
}
