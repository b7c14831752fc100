// The import page of the settings dialog: the hosts of ~/.ssh/config, ticked and filed into a
// group, become catalogue servers; those the catalogue already has are skipped.
import { invoke } from '../workspace/bridge-client.js';
import { esc } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { groupOptions } from './group-tree.js';
import {
  SSH_IMPORT_TEXTS, addedText, catalogueEndpoints, entryAddress, entryDetails, entryEndpoint, entryNote, entryStatus,
  serverInputFromSshEntry,
} from './ssh-import-plan.js';
import { reloadAndRedraw } from './tree.js';

const $ = (id) => document.getElementById(id);
const errorText = (e) => (e instanceof Error ? e.message : String(e));

let entries = [];

function fillGroupSelect() {
  const select = $('ssh-import-group');
  const chosen = select.value;
  select.innerHTML = '<option value="">-- 없음 --</option>'
    + groupOptions(state.groups).map((o) => `<option value="${o.value}">${esc(o.text)}</option>`).join('');
  select.value = chosen;
  if (select.value !== chosen) select.value = '';
}

function rowHtml(entry, index, endpoints) {
  const status = entryStatus(entry, endpoints);
  const mark = { new: '', exists: SSH_IMPORT_TEXTS.exists, refused: entry.refused }[status];
  const details = entryDetails(entry).join(' · ');
  const note = entryNote(entry);
  return `<label class="ssh-import-row ssh-import-${status}" data-name="${esc(entry.name)}">`
    + `<input type="checkbox" data-index="${index}"${status === 'new' ? ' checked' : ' disabled'}>`
    + '<span class="ssh-import-text">'
    + `<span class="ssh-import-name">${esc(entry.name)}</span> <span class="ssh-import-addr">${esc(entryAddress(entry))}</span>`
    + (details ? `<span class="ssh-import-detail">${esc(details)}</span>` : '')
    + (note ? `<span class="ssh-import-note">${esc(note)}</span>` : '')
    + (mark ? `<span class="ssh-import-mark">${esc(mark)}</span>` : '')
    + '</span></label>';
}

function renderEntries() {
  const endpoints = catalogueEndpoints(state.servers);
  $('ssh-import-list').innerHTML = entries.length
    ? entries.map((e, i) => rowHtml(e, i, endpoints)).join('')
    : `<p class="ssh-import-empty">${esc(SSH_IMPORT_TEXTS.noEntries)}</p>`;
  $('btn-ssh-import').disabled = !entries.some((e) => entryStatus(e, endpoints) === 'new');
}

function showList(items, element) {
  element.innerHTML = items.map(([name, text]) => `<li>${name ? `<b>${esc(name)}</b> ` : ''}${esc(text)}</li>`).join('');
  element.classList.toggle('hidden', items.length === 0);
}

// Reads the configuration again each time the page is shown: the file may have changed.
export async function loadSshImportPage() {
  fillGroupSelect();
  showList([], $('ssh-import-report'));
  entries = [];
  try {
    const found = await invoke('ssh_config_entries');
    entries = found.entries;
    $('ssh-import-source').textContent = SSH_IMPORT_TEXTS.source(found.file);
    showList(found.problems.map((p) => ['', p]), $('ssh-import-problems'));
  } catch (e) {
    showList([['', SSH_IMPORT_TEXTS.readFailed(errorText(e))]], $('ssh-import-problems'));
  }
  renderEntries();
}

async function importChosen() {
  // One import at a time: a second click while the first runs would add the same servers again.
  $('btn-ssh-import').disabled = true;
  const chosen = [...document.querySelectorAll('#ssh-import-list input[type="checkbox"]:checked')]
    .map((box) => entries[Number(box.dataset.index)]);
  const groupValue = $('ssh-import-group').value;
  const groupId = groupValue === '' ? null : Number(groupValue);
  // Two hosts of the file may share an endpoint too: the second is skipped like a catalogued one.
  const catalogued = catalogueEndpoints(state.servers);
  const endpoints = new Set(catalogued);
  const report = [];
  let added = 0;
  for (const entry of chosen) {
    if (entryStatus(entry, endpoints) !== 'new') {
      report.push([entry.name, SSH_IMPORT_TEXTS.skippedExisting]);
      continue;
    }
    try {
      await invoke('db_add_server', { server: serverInputFromSshEntry(entry, groupId) });
      endpoints.add(entryEndpoint(entry));
      added += 1;
      report.push([entry.name, addedText(entry)]);
    } catch (e) {
      report.push([entry.name, SSH_IMPORT_TEXTS.failed(errorText(e))]);
    }
  }
  // The entries that could not be ticked are reported with their reason too.
  for (const entry of entries.filter((e) => !chosen.includes(e))) {
    const status = entryStatus(entry, catalogued);
    if (status === 'exists') report.push([entry.name, SSH_IMPORT_TEXTS.skippedExisting]);
    else if (status === 'refused') report.push([entry.name, entry.refused]);
  }
  report.unshift(['', SSH_IMPORT_TEXTS.summary(added)]);
  if (added) await reloadAndRedraw();
  renderEntries();
  showList(report, $('ssh-import-report'));
}

export function initSshImportPage() {
  $('btn-ssh-import').addEventListener('click', importChosen);
}
