// The backup page of the settings dialog: the catalogue's groups and servers to a JSON file and
// back, replacing or merging.
import { invoke } from '../workspace/bridge-client.js';
import { chooseFile, chooseSaveFile } from '../workspace/file-chooser.js';
import { state } from '../workspace/state.js';
import {
  backupFileName, backupJson, groupArgs, groupCreationOrder, parseBackup, serverInputFromBackup,
} from './restore-plan.js';
import { reloadAndRedraw } from './tree.js';

const JSON_FILTER = [{ name: 'JSON', extensions: ['json'] }];
const STATUS_MS = 4000;

const errorText = (e) => (e instanceof Error ? e.message : String(e));

let statusTimer = null;

export function showBackupStatus(message, isError) {
  const el = document.getElementById('backup-status');
  el.textContent = message;
  el.className = isError ? 'backup-status-error' : 'backup-status-ok';
  clearTimeout(statusTimer);
  statusTimer = setTimeout(() => el.classList.add('hidden'), STATUS_MS);
}

export async function backupData() {
  try {
    const path = await chooseSaveFile({ title: '백업 파일 저장', defaultName: backupFileName(), filters: JSON_FILTER });
    if (!path) return;
    await invoke('write_text_file', { path, content: backupJson(state.groups, state.servers) });
    showBackupStatus(`백업 완료: ${path.slice(path.lastIndexOf('/') + 1)}`, false);
  } catch (e) {
    showBackupStatus(`백업 실패: ${errorText(e)}`, true);
  }
}

async function deleteCatalogue() {
  for (const s of state.servers) await invoke('db_delete_server', { id: s.id }).catch(() => {});
  for (const g of state.groups) await invoke('db_delete_group', { id: g.id }).catch(() => {});
}

export async function restoreData() {
  let data;
  try {
    const path = await chooseFile({ title: '백업 파일 열기', filters: JSON_FILTER, example: `/home/user/${backupFileName()}` });
    if (!path) return;
    data = parseBackup(await invoke('read_text_file', { path }));
    const mode = document.querySelector('input[name="restore_mode"]:checked')?.value ?? 'replace';
    if (mode === 'replace') await deleteCatalogue();
    const idMap = new Map();
    for (const g of groupCreationOrder(data.groups)) {
      const created = await invoke('db_add_group', groupArgs(g, idMap));
      idMap.set(g.id, created.id);
    }
    for (const s of data.servers) await invoke('db_add_server', { server: serverInputFromBackup(s, idMap) });
  } catch (e) {
    showBackupStatus(`복구 실패: ${errorText(e)}`, true);
    return;
  }
  await reloadAndRedraw();
  showBackupStatus(`복구 완료: 그룹 ${data.groups.length}개, 서버 ${data.servers.length}개`, false);
}

export function initBackupPage() {
  document.getElementById('btn-backup').addEventListener('click', backupData);
  document.getElementById('btn-restore').addEventListener('click', restoreData);
}
