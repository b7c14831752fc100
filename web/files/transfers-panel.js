// The transfers drawer at the bottom of an SFTP tab, and the count of unfinished transfers on the
// tab's button. Rows are drawn from the transfer board a few times a second at most, however
// often progress comes.
import { esc } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { formatSize } from './file-format.js';
import { part } from './pane-parts.js';
import { isRetryable, isUnfinished } from './transfer-board.js';
import { secondsLeft } from './transfer-rate.js';
import { STATE_TEXT, T, failedState, formatRate, formatTimeLeft, skippedEntry } from './transfer-texts.js';

const DRAW_MS = 100;

// Set by the transfer interface: the board, and what the row buttons do.
let panel = { board: null, cancel: () => {}, retry: () => {}, cancelAll: () => {} };
export function connectPanel(hooks) {
  panel = hooks;
}

const dirty = new Set();
let drawTimer = null;

export function itemChanged(item) {
  dirty.add(item.serverId);
  drawTimer ??= setTimeout(drawDirty, DRAW_MS);
}

function drawDirty() {
  drawTimer = null;
  const servers = [...dirty];
  dirty.clear();
  for (const serverId of servers) drawPanel(serverId);
}

function stateText(item) {
  if (item.state === 'failed') return failedState(item.error);
  if (item.state === 'skipped') return skippedEntry(item.name, item.skipped);
  return STATE_TEXT[item.state];
}

// Fraction done: bytes when the core sends them, else its percentage.
function fractionOf(item) {
  if (item.state === 'done') return 1;
  if (item.total > 0 && item.done > 0) return Math.min(1, item.done / item.total);
  return Number.isFinite(item.pct) ? Math.min(1, Math.max(0, item.pct / 100)) : 0;
}

// Speed and time left only where byte counts came in.
function paceText(item) {
  if (item.state !== 'running' || !item.meter) return '';
  const rate = item.meter.rate();
  if (rate == null) return '';
  const left = formatTimeLeft(secondsLeft(item.done, item.total, rate));
  return left ? `${formatRate(rate)} · ${left}` : formatRate(rate);
}

function rowMarkup(item) {
  const size = item.total ?? item.size;
  const button = isUnfinished(item)
    ? `<button class="sftp-transfer-btn" data-act="cancel"${item.cancelling ? ' disabled' : ''}>${esc(T.cancel)}</button>`
    : isRetryable(item)
      ? `<button class="sftp-transfer-btn" data-act="retry">${esc(T.retry)}</button>`
      : '';
  return (
    `<span class="sftp-transfer-dir">${item.direction === 'up' ? T.upArrow : T.downArrow}</span>` +
    `<span class="sftp-transfer-name" data-tip="${esc(item.name)}">${esc(item.name)}</span>` +
    `<span class="sftp-transfer-size">${Number.isFinite(size) ? formatSize(size) : ''}</span>` +
    '<div class="sftp-transfer-track"><div class="sftp-transfer-bar"></div></div>' +
    '<span class="sftp-transfer-pace"></span>' +
    `<span class="sftp-transfer-state" data-tip="${esc(stateText(item))}">${esc(stateText(item))}</span>` +
    `<span class="sftp-transfer-actions">${button}</span>`
  );
}

function drawPanel(serverId) {
  const tab = state.sftpTabs.get(serverId);
  if (!tab || !panel.board) return;
  const items = panel.board.itemsOf(serverId);
  drawBadge(tab, items.filter(isUnfinished).length);
  const list = part(tab, 'transfers-list');
  if (!list) return;
  const rows = new Map([...list.children].map((row) => [row.dataset.key, row]));
  let previous = null;
  for (const item of items) {
    const key = String(item.key);
    let row = rows.get(key);
    rows.delete(key);
    if (!row) {
      row = document.createElement('div');
      row.className = 'sftp-transfer-row';
      row.dataset.key = key;
      if (previous) previous.after(row);
      else list.prepend(row);
    }
    row.dataset.state = item.state;
    const html = rowMarkup(item);
    if (row._html !== html) {
      row.innerHTML = html;
      row._html = html;
    }
    // The bar and the speed change with every draw: set in place, they leave the row's button
    // alone, where a new one would swallow a click pressed on the old one.
    row.querySelector('.sftp-transfer-bar').style.width = `${(fractionOf(item) * 100).toFixed(1)}%`;
    row.querySelector('.sftp-transfer-pace').textContent = paceText(item);
    previous = row;
  }
  for (const row of rows.values()) row.remove();
  const cancelAll = part(tab, 'transfers-cancel-all');
  if (cancelAll) cancelAll.disabled = !items.some(isUnfinished);
}

function drawBadge(tab, count) {
  if (!tab.tabEl) return;
  let badge = tab.tabEl.querySelector('.tab-transfer-badge');
  if (count === 0) {
    badge?.remove();
    return;
  }
  if (!badge) {
    badge = document.createElement('span');
    badge.className = 'tab-transfer-badge';
    tab.tabEl.querySelector('.tab-status')?.before(badge);
  }
  badge.textContent = String(count);
}

export function openPanel(serverId) {
  const drawer = part(state.sftpTabs.get(serverId), 'transfers');
  drawer?.classList.remove('hidden');
  drawPanel(serverId);
}

export function togglePanel(serverId) {
  const drawer = part(state.sftpTabs.get(serverId), 'transfers');
  if (!drawer) return;
  if (drawer.classList.contains('hidden')) openPanel(serverId);
  else drawer.classList.add('hidden');
}

// The drawer's buttons, once per view.
export function wirePanel(view, serverId) {
  const drawer = view.querySelector('[data-role="transfers"]');
  if (!drawer) return;
  drawer.addEventListener('click', (e) => {
    const button = e.target.closest('button');
    if (!button || button.disabled) return;
    if (button.dataset.role === 'transfers-close') {
      drawer.classList.add('hidden');
      return;
    }
    if (button.dataset.role === 'transfers-cancel-all') {
      panel.cancelAll(serverId);
      return;
    }
    const key = Number(button.closest('.sftp-transfer-row')?.dataset.key);
    const item = panel.board?.itemsOf(serverId).find((i) => i.key === key);
    if (!item) return;
    if (button.dataset.act === 'cancel') panel.cancel(item);
    else if (button.dataset.act === 'retry') panel.retry(item);
  });
}
