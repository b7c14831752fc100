// The two notices of the status bar: the catalogue's size, and what is open.
import { state } from './state.js';

export function updateStatusBar() {
  const left = document.getElementById('status-left');
  const right = document.getElementById('status-right');
  left.textContent = `서버 ${state.servers.length}개 · 그룹 ${state.groups.length}개`;
  right.textContent = `터미널 ${state.tabs.size} · SFTP ${state.sftpTabs.size}`;
}
