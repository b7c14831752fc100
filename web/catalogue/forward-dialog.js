// The forward editor: a server's port forward added or changed. The listen address stays
// loopback unless "다른 컴퓨터에서 접속 허용" is ticked, which unlocks its field.
import { invoke } from '../workspace/bridge-client.js';
import { esc, wireOverlay } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { SAVE_FAILED, clearDialogError, errorText, showDialogError } from './dialog-error.js';
import { LOOPBACK, TUNNEL_TEXTS, forwardFromForm, isLoopback } from './tunnel-texts.js';

const $ = (id) => document.getElementById(id);

let editing = null;
let saved = async () => {};

const kindChosen = () => document.querySelector('input[name="fwd_kind"]:checked')?.value ?? 'local';

function showKindFields() {
  $('fwd-target-fields').classList.toggle('hidden', kindChosen() === 'dynamic');
}

function showAddressLock() {
  const allowed = $('fwd-allow-others').checked;
  const address = $('fwd-listen-address');
  address.disabled = !allowed;
  if (!allowed) address.value = LOOPBACK;
}

function closeForwardDialog() {
  $('forward-overlay').classList.add('hidden');
  editing = null;
}

// `forward` null adds one, to `serverId` when given.
export function openForwardDialog(forward, serverId = null) {
  editing = forward;
  $('forward-title').textContent = forward ? TUNNEL_TEXTS.editTitle : TUNNEL_TEXTS.addTitle;
  const chosen = forward?.server_id ?? serverId ?? state.servers[0]?.id;
  $('fwd-server').innerHTML = state.servers
    .map((s) => `<option value="${s.id}"${s.id === chosen ? ' selected' : ''}>${esc(s.name)}</option>`)
    .join('');
  // A forward never moves to another server.
  $('fwd-server').disabled = Boolean(forward);
  $('fwd-name').value = forward?.name ?? '';
  const kind = forward?.kind ?? 'local';
  for (const r of document.querySelectorAll('input[name="fwd_kind"]')) r.checked = r.value === kind;
  const address = forward?.listen_address ?? LOOPBACK;
  $('fwd-allow-others').checked = !isLoopback(address);
  $('fwd-listen-address').value = address;
  showAddressLock();
  $('fwd-listen-port').value = forward?.listen_port ?? '';
  $('fwd-target-host').value = forward?.target_host ?? '';
  $('fwd-target-port').value = forward?.target_port ?? '';
  $('fwd-auto-start').checked = Boolean(forward?.auto_start);
  showKindFields();
  clearDialogError('fwd-error');
  $('forward-overlay').classList.remove('hidden');
  $('fwd-name').focus();
}

async function saveForward() {
  const { forward, error } = forwardFromForm({
    id: editing?.id ?? null,
    serverId: Number($('fwd-server').value) || null,
    name: $('fwd-name').value,
    kind: kindChosen(),
    allowOthers: $('fwd-allow-others').checked,
    listenAddress: $('fwd-listen-address').value,
    listenPort: $('fwd-listen-port').value,
    targetHost: $('fwd-target-host').value,
    targetPort: $('fwd-target-port').value,
    autoStart: $('fwd-auto-start').checked,
  });
  if (error) {
    showDialogError('fwd-error', error);
    return;
  }
  try {
    await invoke(editing ? 'db_update_forward' : 'db_add_forward', { forward });
  } catch (e) {
    showDialogError('fwd-error', SAVE_FAILED + errorText(e));
    return;
  }
  closeForwardDialog();
  await saved();
}

// `onSaved` runs after every save (the panel reloads its list).
export function initForwardDialog(onSaved) {
  saved = onSaved;
  wireOverlay($('forward-overlay'), closeForwardDialog);
  $('fwd-cancel').addEventListener('click', closeForwardDialog);
  $('fwd-save').addEventListener('click', saveForward);
  $('fwd-allow-others').addEventListener('change', showAddressLock);
  for (const r of document.querySelectorAll('input[name="fwd_kind"]')) r.addEventListener('change', showKindFields);
}
