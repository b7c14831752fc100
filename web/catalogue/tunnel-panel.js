// The "터널" panel tab: every server's port forwards with their state, started, stopped and
// restarted from here; and the forwards marked "연결 시 자동 시작", started when a terminal to
// their server opens. The native side runs each forward and reports its state to every page.
import { askPassword } from '../workspace/askpass-dialog.js';
import { invoke, listen } from '../workspace/bridge-client.js';
import { confirmDialog, esc, showToast } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { connectionArgs } from './connection-args.js';
import { openForwardDialog } from './forward-dialog.js';
import { withReadablePasswords } from './password-recovery.js';
import { TUNNEL_TEXTS, forwardSummary, stateLabel } from './tunnel-texts.js';

const $ = (id) => document.getElementById(id);

let forwards = [];
const states = new Map();
let panelShown = () => false;

const serverOf = (f) => state.servers.find((s) => s.id === f.server_id);
const isActive = (id) => ['starting', 'running'].includes(states.get(id)?.state);

export async function reloadForwards() {
  forwards = await invoke('db_get_forwards');
  for (const s of await invoke('forward_states')) states.set(s.id, s);
  // A deleted server took its forwards out of the catalogue: the ones still running stop.
  const kept = new Set(forwards.map((f) => f.id));
  for (const id of states.keys()) {
    if (!kept.has(id) && isActive(id)) invoke('forward_stop', { id }).catch(() => {});
  }
  if (panelShown()) renderTunnelPanel();
}

export async function startForward(forward, command = 'forward_start') {
  const server = serverOf(forward);
  if (!server) return;
  try {
    await withReadablePasswords(server, (s) => invoke(command, connectionArgs(forward.id, s, s)));
  } catch (e) {
    showToast(TUNNEL_TEXTS.startFailed(e), { duration: 6000 });
  }
}

const stopForward = (forward) => invoke('forward_stop', { id: forward.id });

// A terminal to `server` opened: its forwards marked for it start, unless they run already.
export function autoStartForwards(server) {
  for (const f of forwards) {
    if (f.server_id === server.id && f.auto_start && !isActive(f.id)) startForward(f);
  }
}

async function deleteForward(forward) {
  if (!(await confirmDialog(TUNNEL_TEXTS.deleteConfirm(forward.name)))) return;
  await stopForward(forward);
  states.delete(forward.id);
  await invoke('db_delete_forward', { id: forward.id });
  await reloadForwards();
}

function rowHtml(f) {
  const status = states.get(f.id);
  const cls = status?.state ?? 'stopped';
  const active = isActive(f.id);
  return `<tr data-forward-id="${f.id}">
      <td>${esc(serverOf(f)?.name ?? '')}</td>
      <td class="lp-name">${esc(f.name)}${f.auto_start ? ` <span class="tunnel-auto" data-tip="${esc(TUNNEL_TEXTS.autoStart)}">⟳</span>` : ''}</td>
      <td>${esc(TUNNEL_TEXTS.kinds[f.kind] ?? f.kind)}</td>
      <td>${esc(forwardSummary(f))}</td>
      <td class="tunnel-state tunnel-state-${esc(cls)}">${esc(stateLabel(status))}</td>
      <td class="lp-actions">
        ${active
          ? `<button type="button" class="btn btn-small" data-act="stop">${TUNNEL_TEXTS.stop}</button>
             <button type="button" class="btn btn-small" data-act="restart">${TUNNEL_TEXTS.restart}</button>`
          : `<button type="button" class="btn btn-small" data-act="start">${TUNNEL_TEXTS.start}</button>`}
        <button type="button" class="btn-icon" data-act="edit" data-tip="편집">✎</button>
        <button type="button" class="btn-icon btn-danger" data-act="delete" data-tip="삭제">✕</button>
      </td>
    </tr>`;
}

function ensureFrame() {
  const el = $('tunnel-panel');
  if (el.querySelector('#tunnel-rows')) return;
  el.innerHTML = `<div class="lp-toolbar">
      <button type="button" class="btn btn-small" id="tunnel-add">${TUNNEL_TEXTS.add}</button>
    </div>
    <table class="lp-table">
      <thead><tr><th>서버</th><th>이름</th><th>종류</th><th>주소</th><th>상태</th><th></th></tr></thead>
      <tbody id="tunnel-rows"></tbody>
    </table>
    <div id="tunnel-empty" class="lp-muted hidden">${esc(TUNNEL_TEXTS.empty)}</div>`;
  el.querySelector('#tunnel-add').addEventListener('click', () => openForwardDialog(null));
  el.querySelector('#tunnel-rows').addEventListener('click', (e) => {
    const button = e.target.closest('button[data-act]');
    const id = Number(button?.closest('tr')?.dataset.forwardId);
    const forward = forwards.find((f) => f.id === id);
    if (!forward) return;
    const act = button.dataset.act;
    if (act === 'start') startForward(forward);
    else if (act === 'restart') startForward(forward, 'forward_restart');
    else if (act === 'stop') stopForward(forward);
    else if (act === 'edit') openForwardDialog(forward);
    else if (act === 'delete') deleteForward(forward);
  });
}

export function renderTunnelPanel() {
  ensureFrame();
  $('tunnel-rows').innerHTML = forwards.map(rowHtml).join('');
  $('tunnel-empty').classList.toggle('hidden', forwards.length > 0);
}

// `shown` tells whether the panel is the one on screen, so that state changes redraw it.
export function initTunnels({ shown }) {
  panelShown = shown;
  listen('forward-state', ({ payload: status }) => {
    states.set(status.id, status);
    if (panelShown()) renderTunnelPanel();
  });
  listen('forward-askpass-prompt', async ({ payload: { id, request, prompt } }) => {
    const name = forwards.find((f) => f.id === id)?.name ?? TUNNEL_TEXTS.tab;
    const answer = await askPassword(name, prompt);
    invoke('forward_answer_askpass', { id, request, answer }).catch(() => {});
  });
}
