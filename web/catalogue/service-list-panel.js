// The service list tab: every service of every server, filtered by text and by group.
import { invoke } from '../workspace/bridge-client.js';
import { esc } from '../workspace/helpers.js';
import { openNetworkTab } from '../workspace/panel-tabs.js';
import { state } from '../workspace/state.js';
import { openServiceEditModal, setServicesTarget } from './service-edit.js';
import { filterServices, hostPort, serviceGroupNames, svcIcon, svcLabel } from './service-kinds.js';
import { confirmDeleteService, openServicesModal } from './services-dialog.js';
import { webHref } from './web-links.js';

const $ = (id) => document.getElementById(id);

// The services of the last drawing, for the rows' buttons.
let shown = [];
// Typing redraws on every key; only the newest drawing may land.
let drawing = 0;

const muted = '<span class="lp-muted">—</span>';

function addressHtml(svc) {
  if (svc.url) {
    const href = webHref(svc.url);
    return `<a class="svc-link-table"${href ? ` href="${esc(href)}"` : ''} data-url="${esc(svc.url)}">${esc(svc.url)}</a>`;
  }
  return hostPort(svc) ? esc(hostPort(svc)) : muted;
}

function rowHtml(svc, loaded) {
  const type = String(svc.service_type ?? '');
  return `<tr data-service-id="${svc.id}">
      <td>${esc(svc.server_name)}</td>
      <td><span class="svc-type-badge svc-type-${esc(type)}">${svcIcon(type)} ${esc(svcLabel(type))}</span></td>
      <td class="lp-name">${esc(svc.name)}</td>
      <td>${addressHtml(svc)}</td>
      <td>${svc.username ? esc(svc.username) : muted}</td>
      <td>${svc.notes ? esc(svc.notes) : muted}</td>
      <td class="lp-actions">
        <button type="button" class="btn-icon" data-act="edit" data-tip="편집">✎</button>
        ${loaded ? '<button type="button" class="btn-icon" data-act="manage" data-tip="서비스 관리">⚙</button>' : ''}
        <button type="button" class="btn-icon btn-danger" data-act="delete" data-tip="삭제">✕</button>
      </td>
    </tr>`;
}

function ensureFrame() {
  const el = $('service-list-panel');
  if (el.querySelector('#svclp-search')) return;
  el.innerHTML = `<div class="lp-toolbar">
      <select id="svclp-group"><option value="">전체 그룹</option></select>
      <input id="svclp-search" type="text" placeholder="서비스/서버명 검색...">
      <button type="button" class="btn btn-small" id="svclp-graph" data-tip="네트워크 그래프">🕸 그래프</button>
    </div>
    <table class="lp-table">
      <thead><tr><th>서버</th><th>유형</th><th>서비스명</th><th>URL / 호스트:포트</th><th>사용자명</th><th>메모</th><th></th></tr></thead>
      <tbody id="svclp-rows"></tbody>
    </table>`;
  el.querySelector('#svclp-search').addEventListener('input', redrawServiceListPanel);
  el.querySelector('#svclp-group').addEventListener('change', redrawServiceListPanel);
  el.querySelector('#svclp-graph').addEventListener('click', openNetworkTab);
  el.querySelector('#svclp-rows').addEventListener('click', async (e) => {
    const btn = e.target.closest('button[data-act]');
    const row = btn?.closest('tr');
    const svc = row && shown.find((s) => s.id === Number(row.dataset.serviceId));
    if (!svc) return;
    const owner = state.servers.find((s) => s.id === svc.server_id);
    if (btn.dataset.act === 'edit') {
      setServicesTarget(owner ?? { id: svc.server_id, name: svc.server_name });
      openServiceEditModal(svc);
    } else if (btn.dataset.act === 'manage' && owner) {
      openServicesModal(owner);
    } else if (btn.dataset.act === 'delete' && (await confirmDeleteService(svc))) {
      redrawServiceListPanel();
    }
  });
}

// Refills the group filter; the previous choice stays when it is still offered.
function populateSvcGroupSelect(services, previous) {
  const select = $('svclp-group');
  const names = serviceGroupNames(services, state.servers);
  select.innerHTML = '<option value="">전체 그룹</option>'
    + names.map((n) => `<option value="${esc(n)}">${esc(n)}</option>`).join('');
  select.value = names.includes(previous) ? previous : '';
}

export async function renderServiceListPanel(search = '', group = '') {
  ensureFrame();
  const input = $('svclp-search');
  if (input.value !== search) input.value = search;
  const mine = ++drawing;
  let services;
  try {
    services = await invoke('db_get_all_services');
  } catch (e) {
    if (mine !== drawing) return;
    shown = [];
    $('svclp-rows').innerHTML = `<tr><td colspan="7" class="lp-empty">로드 실패: ${esc(e)}</td></tr>`;
    return;
  }
  if (mine !== drawing) return;
  populateSvcGroupSelect(services, group);
  shown = filterServices(services, state.servers, search, $('svclp-group').value);
  const loaded = new Set(state.servers.map((s) => s.id));
  let body;
  if (shown.length) body = shown.map((svc) => rowHtml(svc, loaded.has(svc.server_id))).join('');
  else body = `<tr><td colspan="7" class="lp-empty">${services.length ? '검색 결과가 없습니다.' : '등록된 서비스가 없습니다.'}</td></tr>`;
  $('svclp-rows').innerHTML = body;
}

// Redraws with the search text and group the tab shows.
export function redrawServiceListPanel() {
  ensureFrame();
  return renderServiceListPanel($('svclp-search').value, $('svclp-group').value);
}
