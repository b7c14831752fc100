// Recently connected servers, newest first, kept in local storage.

export const RECENT_KEY = 'brinkhold_recent';
export const RECENT_LIMIT = 5;

export function loadRecent(storage = globalThis.localStorage) {
  try {
    const list = JSON.parse(storage?.getItem(RECENT_KEY) ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// The list after connecting to `serverId` at `now`: that server first, once, at most five.
export function withConnection(list, serverId, now) {
  return [{ id: serverId, ts: now }, ...list.filter((r) => r.id !== serverId)].slice(0, RECENT_LIMIT);
}

export function recordConnection(server, storage = globalThis.localStorage) {
  try {
    storage?.setItem(RECENT_KEY, JSON.stringify(withConnection(loadRecent(storage), server.id, Date.now())));
  } catch (e) {
    console.warn('recent list not saved:', e);
  }
}

export function clearRecent(storage = globalThis.localStorage) {
  try {
    storage?.removeItem(RECENT_KEY);
  } catch (e) {
    console.warn('recent list not cleared:', e);
  }
}

// The age of a record as the dashboard shows it; older than a week, the day it happened.
export function relativeTime(ts, now = Date.now()) {
  const m = Math.floor((now - ts) / 60000);
  const h = Math.floor(m / 60);
  const d = Math.floor(h / 24);
  if (m < 1) return '방금';
  if (m < 60) return `${m}분 전`;
  if (h < 24) return `${h}시간 전`;
  if (d < 7) return `${d}일 전`;
  return new Date(ts).toLocaleDateString('ko-KR', { month: 'short', day: 'numeric' });
}
