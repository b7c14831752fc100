// The service dialog: add or edit one service of a server, with its related servers.
import { invoke } from '../workspace/bridge-client.js';
import { esc, wireOverlay } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { buildServiceInput, relatedCandidates, serverDisplayName } from './service-kinds.js';

const $ = (id) => document.getElementById(id);

// The server whose services are being looked at: new services belong to it.
let servicesTarget = null;
export const getServicesTarget = () => servicesTarget;
export function setServicesTarget(server) {
  servicesTarget = server;
}

// Related servers as listed in the open dialog; stored only on saving.
let relatedIds = [];

// What shows the service after a save; the page's start-up sets it.
let onSaved = () => {};
export function setServiceSavedHandler(fn) {
  onSaved = fn;
}

const checkedType = () => document.querySelector('input[name="svc_type"]:checked')?.value ?? 'web';

export function toggleSvcFields(type) {
  $('svc-url-field').classList.toggle('hidden', type !== 'web');
  const account = type === 'db' || type === 'was';
  $('svc-host-port-field').classList.toggle('hidden', !account);
  $('svc-username-field').classList.toggle('hidden', !account);
}

function renderRelated() {
  const ownId = Number($('svc-field-server-id').value);
  const byId = new Map(state.servers.map((s) => [s.id, s]));
  $('svc-related-list').innerHTML = relatedIds
    .map((id) => `<div class="svc-related-row" data-server-id="${id}"><span>${esc(serverDisplayName(byId.get(id)))}</span>`
      + '<button type="button" class="btn-icon svc-related-remove" data-tip="삭제">✕</button></div>')
    .join('');
  $('svc-related-select').innerHTML = '<option value="">서버 선택...</option>'
    + relatedCandidates(state.servers, ownId, relatedIds)
      .map((s) => `<option value="${s.id}">${esc(serverDisplayName(s))}</option>`)
      .join('');
}

export function closeServiceEditModal() {
  $('service-edit-overlay').classList.add('hidden');
}

// `svc` is a stored service (with or without the server's name); null adds one to the target.
export function openServiceEditModal(svc = null) {
  const serverId = svc ? svc.server_id : servicesTarget?.id;
  const serverName = svc?.server_name ?? state.servers.find((s) => s.id === serverId)?.name ?? (svc ? null : servicesTarget?.name);
  $('service-edit-title').textContent = svc ? '서비스 편집' : '서비스 추가';
  $('svc-field-id').value = svc ? String(svc.id) : '';
  $('svc-field-server-id').value = serverId == null ? '' : String(serverId);
  $('svc-edit-server-name').textContent = serverName ? `서버: ${serverName}` : '';
  $('svc-edit-server-name').classList.toggle('hidden', !serverName);
  const radios = [...document.querySelectorAll('input[name="svc_type"]')];
  const radio = radios.find((r) => r.value === (svc?.service_type ?? 'web')) ?? radios[0];
  radio.checked = true;
  $('svc-field-name').value = svc?.name ?? '';
  $('svc-field-url').value = svc?.url ?? '';
  $('svc-field-host').value = svc?.host ?? '';
  $('svc-field-port').value = svc?.port == null ? '' : String(svc.port);
  $('svc-field-username').value = svc?.username ?? '';
  $('svc-field-notes').value = svc?.notes ?? '';
  const loaded = new Set(state.servers.map((s) => s.id));
  relatedIds = (svc?.related_server_ids ?? []).filter((id) => loaded.has(id));
  toggleSvcFields(radio.value);
  renderRelated();
  $('service-edit-overlay').classList.remove('hidden');
  setTimeout(() => $('svc-field-name').focus(), 50);
}

async function saveService() {
  const input = buildServiceInput({
    id: $('svc-field-id').value,
    serverId: $('svc-field-server-id').value,
    name: $('svc-field-name').value,
    serviceType: checkedType(),
    url: $('svc-field-url').value,
    host: $('svc-field-host').value,
    port: $('svc-field-port').value,
    username: $('svc-field-username').value,
    notes: $('svc-field-notes').value,
  });
  if (!input.name) {
    $('svc-field-name').focus();
    return;
  }
  const serverIds = [...relatedIds];
  try {
    let serviceId = input.id;
    if (serviceId != null) await invoke('db_update_service', { service: input });
    else serviceId = (await invoke('db_add_service', { service: input })).id;
    // A service added here stays added if this fails; saving again then updates it.
    $('svc-field-id').value = String(serviceId);
    await invoke('db_set_service_related_servers', { serviceId, serverIds });
  } catch (e) {
    console.warn('service not saved:', e);
    alert(`저장 중 오류가 발생했습니다: ${e}`);
    return;
  }
  closeServiceEditModal();
  onSaved(input.serverId);
}

export function initServiceEditDialog() {
  const overlay = $('service-edit-overlay');
  wireOverlay(overlay, closeServiceEditModal);
  $('btn-service-edit-cancel').addEventListener('click', closeServiceEditModal);
  $('btn-service-edit-save').addEventListener('click', saveService);
  for (const r of document.querySelectorAll('input[name="svc_type"]')) {
    r.addEventListener('change', () => toggleSvcFields(checkedType()));
  }
  $('btn-svc-related-add').addEventListener('click', () => {
    const id = Number($('svc-related-select').value);
    if (!id || relatedIds.includes(id)) return;
    relatedIds.push(id);
    renderRelated();
  });
  $('svc-related-list').addEventListener('click', (e) => {
    const row = e.target.closest('.svc-related-row');
    if (!row || !e.target.closest('.svc-related-remove')) return;
    relatedIds = relatedIds.filter((id) => id !== Number(row.dataset.serverId));
    renderRelated();
  });
}
