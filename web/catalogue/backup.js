// The backup page of the settings dialog: the catalogue's groups and servers to a file, sealed
// under a passphrase unless the user asks otherwise, and back, replacing or merging.
import { invoke } from '../workspace/bridge-client.js';
import { chooseFile, chooseSaveFile } from '../workspace/file-chooser.js';
import { secretPromptDialog } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { errorText } from './dialog-error.js';
import {
  BACKUP_TEXTS, backupFileName, backupJson, checkPassphrase, isSealedBackup, parseBackup,
} from './restore-plan.js';
import { reloadAndRedraw } from './tree.js';

const JSON_FILTER = [{ name: 'JSON', extensions: ['json'] }];
const STATUS_MS = 4000;

const $ = (id) => document.getElementById(id);

let statusTimer = null;

// A success goes away after a few seconds; a failure stays until the next action, since it may
// list several refused entries to read.
export function showBackupStatus(message, isError) {
  const el = $('backup-status');
  el.textContent = message;
  el.className = isError ? 'backup-status-error' : 'backup-status-ok';
  clearTimeout(statusTimer);
  if (!isError) statusTimer = setTimeout(() => el.classList.add('hidden'), STATUS_MS);
}

// The passphrase leaves the page's fields once it has been used.
function clearPassphrase() {
  $('backup-passphrase').value = '';
  $('backup-passphrase-confirm').value = '';
}

export async function backupData() {
  const plain = $('backup-plain').checked;
  const passphrase = $('backup-passphrase').value;
  const checked = checkPassphrase({ plain, passphrase, confirmation: $('backup-passphrase-confirm').value });
  if (checked.error) {
    showBackupStatus(`백업 실패: ${checked.error}`, true);
    return;
  }
  try {
    const path = await chooseSaveFile({ title: '백업 파일 저장', defaultName: backupFileName(), filters: JSON_FILTER });
    if (!path) return;
    const plainText = backupJson(state.groups, state.servers, await invoke('db_get_forwards'));
    const content = plain ? plainText : await invoke('seal_backup', { passphrase, content: plainText });
    await invoke('write_text_file', { path, content });
    clearPassphrase();
    showBackupStatus(`백업 완료: ${path.slice(path.lastIndexOf('/') + 1)}`, false);
  } catch (e) {
    showBackupStatus(`백업 실패: ${errorText(e)}`, true);
  }
}

// The document of a backup file: as it is, or opened with the passphrase the user gives. Null
// when the user cancels.
async function backupDocument(text) {
  if (!isSealedBackup(text)) return text;
  const passphrase = await secretPromptDialog(BACKUP_TEXTS.askPassphrase);
  if (passphrase == null) return null;
  return invoke('open_backup', { passphrase, envelope: text });
}

export async function restoreData() {
  let restored;
  try {
    const path = await chooseFile({ title: '백업 파일 열기', filters: JSON_FILTER, example: `/home/user/${backupFileName()}` });
    if (!path) return;
    const opened = await backupDocument(await invoke('read_text_file', { path }));
    if (opened == null) return;
    const data = parseBackup(opened);
    const mode = document.querySelector('input[name="restore_mode"]:checked')?.value ?? 'replace';
    restored = await invoke('db_restore_catalogue', { mode, groups: data.groups, servers: data.servers, forwards: data.forwards });
  } catch (e) {
    showBackupStatus(`복구 실패: ${errorText(e)}`, true);
    return;
  }
  await reloadAndRedraw();
  showBackupStatus(`복구 완료: 그룹 ${restored.groups}개, 서버 ${restored.servers}개`, false);
}

function showPlainWarning() {
  const plain = $('backup-plain').checked;
  $('backup-plain-warning').classList.toggle('hidden', !plain);
  for (const id of ['backup-passphrase', 'backup-passphrase-confirm']) $(id).disabled = plain;
}

export function initBackupPage() {
  $('btn-backup').addEventListener('click', backupData);
  $('btn-restore').addEventListener('click', restoreData);
  $('backup-plain').addEventListener('change', showPlainWarning);
}
