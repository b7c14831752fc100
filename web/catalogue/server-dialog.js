// The server dialog (add and edit, with the jump host and the extra users) and server deletion.
import { invoke } from '../workspace/bridge-client.js';
import { chooseFile } from '../workspace/file-chooser.js';
import { esc, promptDialog, confirmDialog, wireOverlay } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { groupOptions } from './group-tree.js';
import { buildExtraUser, buildServerInput } from './server-input.js';
import { reloadAndRedraw } from './tree.js';
import { catalogueHooks } from './hooks.js';
import { SAVE_FAILED, clearDialogError, errorText, showDialogError } from './dialog-error.js';
import { keptUnreadable } from './unreadable.js';

const $ = (id) => document.getElementById(id);
const radioValue = (name) => document.querySelector(`input[name="${name}"]:checked`)?.value ?? 'password';
const setRadio = (name, value) => {
  for (const r of document.querySelectorAll(`input[name="${name}"]`)) r.checked = r.value === value;
};
const authText = (type) => (type === 'key' ? 'SSH 키' : '비밀번호');

// An empty password field of a password that could not be read keeps the stored value.
const UNREADABLE_PLACEHOLDER = '저장된 비밀번호를 읽을 수 없음 — 새로 입력하세요';

let pendingExtraUsers = [];
let editingIndex = null;

function fillGroupSelect(select, selected, firstText, firstValue = '') {
  select.innerHTML = `<option value="${esc(firstValue)}">${esc(firstText)}</option>`
    + groupOptions(state.groups).map((o) => `<option value="${o.value}">${esc(o.text)}</option>`).join('');
  select.value = selected == null ? firstValue : String(selected);
  if (select.value === '' && selected != null) select.value = firstValue;
}

function toggleAuthFields() {
  const key = radioValue('auth_type') === 'key';
  $('password-field').classList.toggle('hidden', key);
  $('key-field').classList.toggle('hidden', !key);
  const tkey = radioValue('tunnel_auth_type') === 'key';
  $('tunnel-password-field').classList.toggle('hidden', tkey);
  $('tunnel-key-field').classList.toggle('hidden', !tkey);
  $('tunnel-fields').classList.toggle('hidden', !$('field-tunnel-enabled').checked);
}

export function toggleEufFields() {
  const key = radioValue('euf_auth_type') === 'key';
  $('euf-password-field').classList.toggle('hidden', key);
  $('euf-key-field').classList.toggle('hidden', !key);
}

function renderExtraUsers() {
  const list = $('extra-users-list');
  if (!pendingExtraUsers.length) {
    list.innerHTML = '<div class="extra-users-empty">추가 사용자가 없습니다.</div>';
    return;
  }
  list.innerHTML = pendingExtraUsers
    .map((u, i) => `<div class="extra-user-row" data-index="${i}">
        <span class="eu-label">${esc(u.label)}</span><span class="eu-user">${esc(u.user)}</span>
        <span class="eu-auth">${authText(u.auth_type)}</span>
        <button type="button" class="btn-icon eu-edit" data-tip="편집">✎</button>
        <button type="button" class="btn-icon eu-delete" data-tip="삭제">✕</button>
      </div>`)
    .join('');
}

function openExtraUserForm(index) {
  editingIndex = index;
  const u = index == null ? null : pendingExtraUsers[index];
  $('euf-label').value = u?.label ?? '';
  $('euf-user').value = u?.user ?? '';
  setRadio('euf_auth_type', u?.auth_type === 'key' ? 'key' : 'password');
  $('euf-password').value = u?.password ?? '';
  $('euf-key-path').value = u?.key_path ?? '';
  toggleEufFields();
  $('extra-user-form').classList.remove('hidden');
  $('euf-label').focus();
}

function saveExtraUserForm() {
  const r = buildExtraUser({
    label: $('euf-label').value,
    user: $('euf-user').value,
    authType: radioValue('euf_auth_type'),
    password: $('euf-password').value,
    keyPath: $('euf-key-path').value,
  });
  if (r.error) {
    alert(r.error);
    return;
  }
  if (editingIndex == null) pendingExtraUsers.push(r.entry);
  else pendingExtraUsers[editingIndex] = { ...pendingExtraUsers[editingIndex], ...r.entry };
  editingIndex = null;
  renderExtraUsers();
  $('extra-user-form').classList.add('hidden');
}

export function closeServerModal() {
  $('modal-overlay').classList.add('hidden');
}

export function openServerModal(server = null, opts = {}) {
  $('modal-title').textContent = server ? '서버 편집' : '서버 추가';
  $('field-id').value = server ? String(server.id) : '';
  $('field-name').value = server?.name ?? '';
  fillGroupSelect($('field-group'), server ? server.group_id : opts.groupId ?? null, '-- 없음 --');
  $('field-host').value = server?.host ?? '';
  $('field-port').value = server ? String(server.port) : '22';
  $('field-user').value = server?.user ?? '';
  setRadio('auth_type', server?.auth_type === 'key' ? 'key' : 'password');
  $('field-password').value = server?.password ?? '';
  $('field-password').placeholder = server?.password_unreadable ? UNREADABLE_PLACEHOLDER : '';
  $('field-key-path').value = server?.key_path ?? '';
  $('field-tunnel-enabled').checked = Boolean(server?.tunnel_enabled);
  $('field-tunnel-host').value = server?.tunnel_host ?? '';
  $('field-tunnel-port').value = String(server?.tunnel_port ?? 22);
  $('field-tunnel-user').value = server?.tunnel_user ?? '';
  setRadio('tunnel_auth_type', server?.tunnel_auth_type === 'key' ? 'key' : 'password');
  $('field-tunnel-password').value = server?.tunnel_password ?? '';
  $('field-tunnel-password').placeholder = server?.tunnel_password_unreadable ? UNREADABLE_PLACEHOLDER : '';
  $('field-tunnel-key-path').value = server?.tunnel_key_path ?? '';
  $('field-session-log').value = server?.session_log ?? '';
  toggleAuthFields();
  pendingExtraUsers = server ? state.serverUsers.filter((u) => u.server_id === server.id).map((u) => ({ ...u })) : [];
  editingIndex = null;
  $('extra-user-form').classList.add('hidden');
  renderExtraUsers();
  clearDialogError('modal-error');
  $('modal-overlay').classList.remove('hidden');
  setTimeout(() => $('field-name').focus(), 50);
}

async function saveServer() {
  const r = buildServerInput({
    id: $('field-id').value,
    name: $('field-name').value,
    host: $('field-host').value,
    port: $('field-port').value,
    user: $('field-user').value,
    authType: radioValue('auth_type'),
    password: $('field-password').value,
    keyPath: $('field-key-path').value,
    groupId: $('field-group').value,
    tunnelEnabled: $('field-tunnel-enabled').checked,
    tunnelHost: $('field-tunnel-host').value,
    tunnelPort: $('field-tunnel-port').value,
    tunnelUser: $('field-tunnel-user').value,
    tunnelAuthType: radioValue('tunnel_auth_type'),
    tunnelPassword: $('field-tunnel-password').value,
    tunnelKeyPath: $('field-tunnel-key-path').value,
    sessionLog: $('field-session-log').value,
  });
  if (r.error) {
    alert(r.error);
    return;
  }
  if (r.invalid) {
    showDialogError('modal-error', r.invalid);
    return;
  }
  clearDialogError('modal-error');
  Object.assign(r.server, keptUnreadable(state.servers.find((s) => s.id === r.server.id), r.server));
  try {
    let serverId = r.server.id;
    if (serverId != null) await invoke('db_update_server', { server: r.server });
    else serverId = (await invoke('db_add_server', { server: r.server })).id;
    await invoke('db_delete_server_users_by_server', { serverId });
    for (const u of pendingExtraUsers) {
      await invoke('db_add_server_user', {
        user: {
          id: null,
          server_id: serverId,
          label: u.label,
          user: u.user,
          auth_type: u.auth_type,
          password: u.password ?? null,
          key_path: u.key_path ?? null,
        },
      });
    }
  } catch (e) {
    showDialogError('modal-error', SAVE_FAILED + errorText(e));
    return;
  }
  closeServerModal();
  await reloadAndRedraw();
}

async function addGroupFromDialog() {
  const name = await promptDialog('새 그룹 이름:', 'group-name');
  if (!name) return;
  try {
    const group = await invoke('db_add_group', { name, parentId: null });
    state.groups.push(group);
    fillGroupSelect($('field-group'), group.id, '-- 없음 --');
    clearDialogError('modal-error');
  } catch (e) {
    showDialogError('modal-error', SAVE_FAILED + errorText(e));
  }
}

async function browseInto(field, title) {
  try {
    const path = await chooseFile({ title, filters: [{ name: 'SSH Key', extensions: ['pem', 'ppk', 'key', 'pub', '*'] }] });
    if (path) field.value = path;
  } catch (e) {
    console.warn('file chooser failed:', e);
  }
}

export async function confirmDeleteServer(server) {
  if (!(await confirmDialog(`"${server.name}" 서버를 삭제하시겠습니까?`))) return;
  for (const [id, tab] of [...state.tabs]) if (tab.server.id === server.id) catalogueHooks.closeTab(id);
  try {
    await invoke('db_delete_server', { id: server.id });
  } catch (e) {
    alert(`서버를 삭제하지 못했습니다: ${errorText(e)}`);
    return;
  }
  await reloadAndRedraw();
}

export function initServerDialog() {
  wireOverlay($('modal-overlay'), closeServerModal, { keepOnBackdrop: true });
  $('btn-modal-cancel').addEventListener('click', closeServerModal);
  $('btn-modal-save').addEventListener('click', saveServer);
  $('btn-new-group').addEventListener('click', addGroupFromDialog);
  for (const name of ['auth_type', 'tunnel_auth_type']) {
    for (const r of document.querySelectorAll(`input[name="${name}"]`)) r.addEventListener('change', toggleAuthFields);
  }
  for (const r of document.querySelectorAll('input[name="euf_auth_type"]')) r.addEventListener('change', toggleEufFields);
  $('field-tunnel-enabled').addEventListener('change', toggleAuthFields);
  $('btn-browse-key').addEventListener('click', () => browseInto($('field-key-path'), 'SSH 키 파일 선택'));
  $('btn-browse-tunnel-key').addEventListener('click', () => browseInto($('field-tunnel-key-path'), '터널 SSH 키 파일 선택'));
  $('btn-browse-euf-key').addEventListener('click', () => browseInto($('euf-key-path'), 'SSH 키 파일 선택'));
  $('btn-add-extra-user').addEventListener('click', () => openExtraUserForm(null));
  $('btn-euf-cancel').addEventListener('click', () => {
    editingIndex = null;
    $('extra-user-form').classList.add('hidden');
  });
  $('btn-euf-save').addEventListener('click', saveExtraUserForm);
  $('extra-users-list').addEventListener('click', (e) => {
    const row = e.target.closest('.extra-user-row');
    if (!row) return;
    const index = Number(row.dataset.index);
    if (e.target.closest('.eu-delete')) {
      pendingExtraUsers.splice(index, 1);
      renderExtraUsers();
    } else if (e.target.closest('.eu-edit')) {
      openExtraUserForm(index);
    }
  });
}
