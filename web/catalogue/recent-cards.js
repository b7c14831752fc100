// The dashboard's recent connections: a card per recent server that is still catalogued.
import { esc } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { isLocalSession } from './local-session.js';
import { catalogueHooks } from './hooks.js';
import { clearRecent, loadRecent, relativeTime } from './recent.js';

function cardHtml(server, ts) {
  return `<div class="recent-card" data-server-id="${server.id}">
      <span class="recent-icon">${isLocalSession(server) ? '💻' : '🖥'}</span>
      <div class="recent-info">
        <div class="recent-name">${esc(server.name)}</div>
        <div class="recent-addr">${esc(`${server.user}@${server.host}:${server.port}`)}</div>
      </div>
      ${server.group_name ? `<span class="recent-group">${esc(server.group_name)}</span>` : ''}
      <span class="recent-time">${esc(relativeTime(ts))}</span>
      <button type="button" class="btn btn-small recent-connect">연결</button>
    </div>`;
}

// Redraws the recent section; the rest of the dashboard is fixed markup. Records of servers
// that are gone are skipped, not removed.
export function renderDashboard() {
  const byId = new Map(state.servers.map((s) => [s.id, s]));
  const cards = loadRecent().filter((r) => byId.has(r.id)).map((r) => cardHtml(byId.get(r.id), r.ts));
  document.getElementById('recent-list').innerHTML = cards.length
    ? cards.join('')
    : '<div id="recent-empty">아직 접속 기록이 없습니다.</div>';
  // Hidden but keeping its place, so the header does not shift.
  document.getElementById('btn-clear-recent').style.visibility = cards.length ? '' : 'hidden';
}

export function initRecentCards() {
  document.getElementById('recent-list').addEventListener('click', (e) => {
    const card = e.target.closest('.recent-card');
    const server = card && state.servers.find((s) => s.id === Number(card.dataset.serverId));
    if (server) catalogueHooks.openTab(server);
  });
  document.getElementById('btn-clear-recent').addEventListener('click', () => {
    clearRecent();
    renderDashboard();
  });
}
