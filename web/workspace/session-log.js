// Session logs on the page: which terminals log (the server's own choice, else the settings'
// default; changed per tab from the terminal's menu), starting a log before each connection so that it holds the session
// from its first byte, and opening the logs' folder.
import { invoke } from './bridge-client.js';
import { showToast } from './helpers.js';
import { state } from './state.js';

export const SESSION_LOG_TEXTS = {
  start: '기록 시작',
  stop: '기록 중지',
  openFolder: '기록 폴더 열기',
  started: (path) => `세션 기록: ${path}`,
  failed: (e) => `세션 기록을 시작하지 못했습니다: ${e}`,
};

// What a terminal on `server` logs, "off", "plain" or "raw": the server's own choice, else the
// settings'.
export function logStyleFor(server) {
  return server?.session_log ?? state.termSettings.sessionLog ?? 'off';
}

export const logWantedFor = (server) => logStyleFor(server) !== 'off';

// A log started by hand on a server that does not log is plain text.
function styleOf(tab) {
  return logStyleFor(tab.server) === 'raw' ? 'raw' : 'plain';
}

// Before "connect_server" (and each reconnection) of a tab that logs.
export async function startSessionLog(tab) {
  if (!tab.logging) return;
  try {
    const { path } = await invoke('terminal_log_start', {
      id: tab.sessionId,
      serverName: tab.server.name,
      style: styleOf(tab),
      timestamps: Boolean(state.termSettings.sessionLogTimestamps),
    });
    tab.logPath = path;
  } catch (e) {
    tab.logging = false;
    showToast(SESSION_LOG_TEXTS.failed(e));
  }
}

export function stopSessionLog(tab) {
  if (!tab.logging) return;
  tab.logging = false;
  invoke('terminal_log_stop', { id: tab.sessionId }).catch(() => {});
}

async function toggleSessionLog(tab) {
  if (tab.logging) {
    stopSessionLog(tab);
    return;
  }
  tab.logging = true;
  await startSessionLog(tab);
  if (tab.logging) showToast(SESSION_LOG_TEXTS.started(tab.logPath));
}

async function openLogFolder(tab) {
  try {
    const path = await invoke('terminal_log_folder', { serverName: tab.server.name });
    await invoke('open_local_path', { path });
  } catch (e) {
    showToast(String(e));
  }
}

// The terminal menu's log entries for `tab`, as they stand when the menu opens.
export function sessionLogMenuItems(tab) {
  return () => [
    { label: tab.logging ? SESSION_LOG_TEXTS.stop : SESSION_LOG_TEXTS.start, run: () => toggleSessionLog(tab) },
    { label: SESSION_LOG_TEXTS.openFolder, run: () => openLogFolder(tab) },
  ];
}
