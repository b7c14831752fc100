// The services dialog of one server: a card per service, with editing, deleting and adding.
import { invoke } from '../workspace/bridge-client.js';
import { confirmDialog, esc, wireOverlay } from '../workspace/helpers.js';
import { getServicesTarget, openServiceEditModal, setServicesTarget } from './service-edit.js';
import { hostPort, svcIcon, svcLabel } from './service-kinds.js';
import { webHref } from './web-links.js';

const $ = (id) => document.getElementById(id);

// The services the cards were drawn from, for the cards' buttons.
let shown = [];

function cardHtml(svc) {
  const href = webHref(svc.url);
  let detail = '';
  if (svc.url) {
    detail = `<a class="svc-link"${href ? ` href="${esc(href)}"` : ''} data-url="${esc(svc.url)}">${esc(svc.url)}</a>`;
  } else if (hostPort(svc)) {
    detail = esc(hostPort(svc));
  }
  return `<div class="svc-card" data-service-id="${svc.id}">
      <span class="svc-card-icon">${svcIcon(svc.service_type)}</span>
      <div class="svc-card-body">
        <div class="svc-card-name">${esc(svc.name)} <span class="svc-card-type">${esc(svcLabel(svc.service_type))}</span></div>
        ${detail ? `<div class="svc-card-detail">${detail}</div>` : ''}
        ${svc.username ? `<div class="svc-card-user">사용자: ${esc(svc.username)}</div>` : ''}
        ${svc.notes ? `<div class="svc-card-notes">${esc(svc.notes)}</div>` : ''}
      </div>
      <div class="svc-card-actions">
        <button type="button" class="btn btn-small svc-edit">편집</button>
        <button type="button" class="btn btn-small btn-danger svc-delete">삭제</button>
      </div>
    </div>`;
}

export async function renderServicesList(serverId) {
  const list = $('services-list');
  try {
    shown = await invoke('db_get_services', { serverId });
  } catch (e) {
    shown = [];
    list.innerHTML = `<div class="svc-empty">로드 실패: ${esc(e)}</div>`;
    return;
  }
  list.innerHTML = shown.length ? shown.map(cardHtml).join('') : '<div class="svc-empty">등록된 서비스가 없습니다.</div>';
}

// Asks, then deletes; true when the service is gone.
export async function confirmDeleteService(svc) {
  if (!(await confirmDialog(`"${svc.name}" 서비스를 삭제하시겠습니까?`))) return false;
  try {
    await invoke('db_delete_service', { id: svc.id });
  } catch (e) {
    console.warn('service not deleted:', e);
    return false;
  }
  return true;
}

export function closeServicesModal() {
  $('services-overlay').classList.add('hidden');
  setServicesTarget(null);
}

export function openServicesModal(server) {
  setServicesTarget(server);
  $('services-title').textContent = `${server.name} — 서비스 관리`;
  $('services-list').innerHTML = '';
  $('services-overlay').classList.remove('hidden');
  return renderServicesList(server.id);
}

// Redraws the cards when the dialog shows that server.
export function refreshServicesModal(serverId) {
  if ($('services-overlay').classList.contains('hidden') || getServicesTarget()?.id !== serverId) return;
  renderServicesList(serverId);
}

export function initServicesDialog() {
  wireOverlay($('services-overlay'), closeServicesModal);
  $('btn-add-service').addEventListener('click', () => openServiceEditModal(null));
  $('services-list').addEventListener('click', async (e) => {
    const card = e.target.closest('.svc-card');
    const svc = card && shown.find((s) => s.id === Number(card.dataset.serviceId));
    if (!svc) return;
    if (e.target.closest('.svc-edit')) openServiceEditModal(svc);
    else if (e.target.closest('.svc-delete') && (await confirmDeleteService(svc))) renderServicesList(svc.server_id);
  });
}
