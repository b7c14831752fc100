// The server list tab: every server as a searchable table with its actions.
import { esc } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { catalogueHooks } from './hooks.js';
import { serverMatches } from './service-kinds.js';
import { openServicesModal } from './services-dialog.js';
import { hasTerminalSession } from './tree.js';

const panel = () => document.getElementById('server-list-panel');

function rowHtml(s) {
  const online = hasTerminalSession(s.id) || state.sftpTabs.has(s.id);
  return `<tr data-server-id="${s.id}">
      <td><span class="status-dot${online ? ' online' : ''}"></span></td>
      <td class="lp-name">${esc(s.name)}</td>
      <td>${esc(s.host)}</td>
      <td>${esc(s.port)}</td>
      <td>${esc(s.user)}</td>
      <td>${s.group_name ? `<span class="lp-badge">${esc(s.group_name)}</span>` : '—'}</td>
      <td><span class="lp-badge">${s.auth_type === 'key' ? 'SSH 키' : '비밀번호'}</span></td>
      <td class="lp-actions">
        <button type="button" class="btn btn-small" data-act="edit">편집</button>
        <button type="button" class="btn btn-small" data-act="services">서비스</button>
        <button type="button" class="btn btn-small" data-act="sftp">SFTP</button>
        <button type="button" class="btn btn-small btn-primary" data-act="terminal">터미널</button>
      </td>
    </tr>`;
}

function ensureFrame() {
  const el = panel();
  if (el.querySelector('#slp-search')) return;
  el.innerHTML = `<div class="lp-toolbar">
      <input id="slp-search" type="text" placeholder="서버 검색...">
      <button type="button" class="btn btn-primary btn-small" id="slp-add">+ 서버 추가</button>
    </div>
    <table class="lp-table">
      <thead><tr><th>상태</th><th>이름</th><th>호스트</th><th>포트</th><th>사용자</th><th>그룹</th><th>인증</th><th></th></tr></thead>
      <tbody id="slp-rows"></tbody>
    </table>`;
  el.querySelector('#slp-search').addEventListener('input', (e) => renderServerListPanel(e.target.value));
  el.querySelector('#slp-add').addEventListener('click', () => catalogueHooks.openServerModal());
  el.querySelector('#slp-rows').addEventListener('click', (e) => {
    const btn = e.target.closest('button[data-act]');
    const row = btn?.closest('tr');
    const server = row && state.servers.find((s) => s.id === Number(row.dataset.serverId));
    if (!server) return;
    const act = {
      edit: () => catalogueHooks.openServerModal(server),
      services: () => openServicesModal(server),
      sftp: () => catalogueHooks.openSftpTab(server),
      terminal: () => catalogueHooks.openTab(server),
    }[btn.dataset.act];
    act?.();
  });
}

export function renderServerListPanel(search = '') {
  ensureFrame();
  const input = document.getElementById('slp-search');
  if (input.value !== search) input.value = search;
  const rows = state.servers.filter((s) => serverMatches(s, search));
  document.getElementById('slp-rows').innerHTML = rows.length
    ? rows.map(rowHtml).join('')
    : '<tr><td colspan="8" class="lp-empty">검색 결과가 없습니다.</td></tr>';
}

// After a catalogue change, the shown list keeps its search.
export function redrawServerListPanel() {
  renderServerListPanel(document.getElementById('slp-search')?.value ?? '');
}
