// The browser view of an SFTP tab: the two panes built from the template, navigation with
// breadcrumbs and up buttons, the listings with their columns, the routing of presses, clicks,
// drops and menus in the lists (one set of listeners per list, whatever it shows), and the pane
// controller through which actions and transfers reach the view.
import { invoke } from '../workspace/bridge-client.js';
import { dragSession } from '../workspace/gestures.js';
import { esc, showToast } from '../workspace/helpers.js';
import { T, accessDenied, listFailed, listedStatus } from './browser-texts.js';
import { bulkDelete, openEntry, runRowAction, showRemoteListMenu, showRowMenu, sftpMkdir } from './file-actions.js';
import { sftpRowMousedown } from './file-drag.js';
import { breadcrumbParts, formatDate, formatSize, parentPath, pathSeparator } from './file-format.js';
import { listOf, part, rowEntry, selectionOf, setShown, shownOf, tabOf } from './pane-parts.js';
import { showTrack, showTrackValue } from './progress-track.js';
import { clearSelection, toggleRowSelection } from './selection.js';
import { startSftpBoxSelection, startSftpSelectionDrag } from './selection-gestures.js';
import { bulkDownload, bulkUpload, downloadRemoteEntriesToLocal, selectAndUploadLocalFiles, uploadLocalEntries } from './transfers.js';
import { openPanel, togglePanel, wirePanel } from './transfers-panel.js';

const REMOTE_COL_DEFAULTS = [180, 90, 140, 96, 80, 96];
const LOCAL_COL_DEFAULTS = [180, 90, 140, 96];
const MIN_COL_PX = 40;

const COLUMNS = {
  remote: [['name', '이름'], ['size', '크기'], ['date', '수정일'], ['perm', '권한'], ['owner', '소유자'], ['actions', '']],
  local: [['name', '이름'], ['size', '크기'], ['date', '수정일'], ['actions', '']],
};
const DEFAULT_WIDTHS = { remote: REMOTE_COL_DEFAULTS, local: LOCAL_COL_DEFAULTS };
const WIDTH_KEY = { remote: 'remoteColWidths', local: 'localColWidths' };
const PATH_KEY = { remote: 'currentPath', local: 'localPath' };

// --- Status lines --------------------------------------------------------------------------------
function setStatus(serverId, pane, text) {
  const el = part(tabOf(serverId), `${pane}-status`);
  if (el) el.textContent = text;
}
export const setRemoteStatus = (serverId, text) => setStatus(serverId, 'remote', text);
export const setLocalStatus = (serverId, text) => setStatus(serverId, 'local', text);

export function showListMessage(list, text, isError = false) {
  if (!list) return;
  setShown(list, null, []);
  list.innerHTML = `<div class="sftp-list-message${isError ? ' error' : ''}">${esc(text)}</div>`;
}

// --- Markup --------------------------------------------------------------------------------------
// The outline folder and page are drawn by the style sheet (an inline vector image as the
// icon's mask): as SVG elements in every row they cost more than the rest of the row together.
// A link keeps the icon of what it leads to and carries a mark beside it.
const sftpEntryIconMarkup = (entry) =>
  `<span class="sftp-file-icon ${entry.is_dir ? 'dir' : 'file'}"></span>` +
  (entry.is_link ? `<span class="sftp-link-mark" data-tip="${T.linkMark}">↪</span>` : '');

// A row's buttons show only under the pointer, so they are put in when the pointer first comes:
// a long listing then holds half the elements.
const ROW_BUTTONS = {
  remote:
    '<button class="sftp-row-btn" data-act="download" data-tip="다운로드">↓</button>' +
    '<button class="sftp-row-btn" data-act="rename" data-tip="이름 변경">✎</button>' +
    '<button class="sftp-row-btn danger" data-act="delete" data-tip="삭제">✕</button>',
  local:
    '<button class="sftp-row-btn" data-act="upload" data-tip="원격으로 업로드">→</button>' +
    '<button class="sftp-row-btn" data-act="open" data-tip="열기">↗</button>' +
    '<button class="sftp-row-btn danger" data-act="delete" data-tip="삭제">✕</button>',
};

function fillRowButtons(row, pane) {
  const actions = row.querySelector('.sftp-row-actions');
  if (actions && !actions.firstChild) actions.innerHTML = ROW_BUTTONS[pane];
}

// Rows go into blocks of this many that the browser lays out and paints only near the view.
const CHUNK_ROWS = 100;
// The height of a row in the style sheet: a block that has never been drawn is taken to be as
// high as its rows.
const ROW_PX = 26;

function headerMarkup(pane) {
  const columns = COLUMNS[pane];
  const cells = columns.map(([key, title], i) => {
    const handle = i < columns.length - 1 ? `<span class="sftp-col-resize-handle" data-col="${i}"></span>` : '';
    return `<div class="sftp-head-cell" data-col="${key}">${title}${handle}</div>`;
  });
  return `<div class="sftp-list-header">${cells.join('')}</div>`;
}

function rowMarkup(pane, entry, index, selected) {
  let html =
    `<div class="sftp-file-row${entry.is_dir ? ' is-dir' : ''}${entry.is_link ? ' is-link' : ''}${selected ? ' selected' : ''}" data-index="${index}">` +
    `<div class="sftp-file-name">${sftpEntryIconMarkup(entry)}<span class="sftp-file-label">${esc(entry.name)}</span></div>` +
    `<div class="sftp-file-size">${entry.is_dir ? '—' : formatSize(entry.size)}</div>` +
    `<div class="sftp-file-date">${formatDate(entry.modified)}</div>`;
  if (pane === 'remote') html += `<div class="sftp-file-perm">${esc(entry.permissions)}</div><div class="sftp-file-owner">${esc(entry.owner)}</div>`;
  return `${html}<div class="sftp-row-actions"></div></div>`;
}

function rowsMarkup(pane, entries, selected) {
  let html = headerMarkup(pane);
  for (let start = 0; start < entries.length; start += CHUNK_ROWS) {
    const end = Math.min(start + CHUNK_ROWS, entries.length);
    html += `<div class="sftp-row-chunk" style="contain-intrinsic-height: auto ${(end - start) * ROW_PX}px">`;
    for (let i = start; i < end; i++) html += rowMarkup(pane, entries[i], i, selected.has(entries[i].path));
    html += '</div>';
  }
  return html;
}

// The header and every row take their grid columns from the list's width properties, so a
// resize changes one element's style however many rows there are.
function applyColumnWidths(list, widths) {
  widths.forEach((w, i) => list.style.setProperty(`--c${i}`, `${w}px`));
}

const widthsOf = (tab, pane) => tab[WIDTH_KEY[pane]] ?? DEFAULT_WIDTHS[pane];

// --- Breadcrumbs and listings --------------------------------------------------------------------
function renderBreadcrumbInto(el, path, navigate) {
  if (!el) return;
  const crumbs = breadcrumbParts(path);
  const sep = esc(pathSeparator(path));
  el.innerHTML = crumbs
    .map((c, i) => {
      const last = i === crumbs.length - 1;
      return `${i ? `<span class="sftp-crumb-sep">${sep}</span>` : ''}<span class="sftp-crumb${last ? ' current' : ''}" data-crumb="${i}">${esc(c.label)}</span>`;
    })
    .join('');
  el.onclick = (e) => {
    const crumb = e.target.closest('.sftp-crumb');
    if (crumb && !crumb.classList.contains('current')) navigate(crumbs[Number(crumb.dataset.crumb)].target);
  };
}

function renderPane(serverId, pane, path, entries, { keepStatus = false } = {}) {
  const tab = tabOf(serverId);
  if (!tab) return;
  if (pane === 'remote') tab.remoteEntries = entries;
  renderBreadcrumbInto(part(tab, `${pane}-breadcrumb`), path, (target) => navigatePane(serverId, pane, target));
  const up = tab.containerEl?.querySelector(`[data-action="${pane}-up"]`);
  if (up) up.disabled = parentPath(path) === null;
  const list = listOf(tab, pane);
  if (list) {
    if (entries.length === 0) {
      list.innerHTML = `<div class="sftp-list-message">${esc(T.empty)}</div>`;
    } else {
      list.innerHTML = rowsMarkup(pane, entries, selectionOf(tab, pane));
      applyColumnWidths(list, widthsOf(tab, pane));
    }
    setShown(list, path, entries);
  }
  if (!keepStatus) setStatus(serverId, pane, listedStatus(path, entries.length));
}

// --- Navigation ----------------------------------------------------------------------------------
const listDir = {
  remote: (serverId, path) => invoke('sftp_list', { id: serverId, path }),
  local: (_serverId, path) => invoke('local_list', { path }),
};

// Only the latest navigation of a pane may draw: an older one that answers later is dropped.
const navigations = new WeakMap();
function beginNavigation(tab, pane) {
  const counts = navigations.get(tab) ?? { remote: 0, local: 0 };
  navigations.set(tab, counts);
  const mine = ++counts[pane];
  return () => tabOf(tab.server.id) === tab && counts[pane] === mine;
}

async function navigatePane(serverId, pane, path) {
  const tab = tabOf(serverId);
  if (!tab) return;
  const current = beginNavigation(tab, pane);
  const key = PATH_KEY[pane];
  const previous = tab[key];
  tab[key] = path;
  clearSelection(serverId, pane);
  const list = listOf(tab, pane);
  showListMessage(list, T.loading);
  let entries;
  try {
    entries = await listDir[pane](serverId, path);
  } catch (err) {
    if (!current()) return;
    if (!previous || previous === path) {
      showListMessage(list, String(err), true);
      setStatus(serverId, pane, listFailed(err));
      return;
    }
    // Back to the folder that was shown; the refusal stays in the status line.
    tab[key] = previous;
    showToast(accessDenied(path), { type: 'error', anchor: list });
    setStatus(serverId, pane, accessDenied(path));
    try {
      entries = await listDir[pane](serverId, previous);
    } catch (again) {
      if (current()) showListMessage(list, String(again), true);
      return;
    }
    if (current()) renderPane(serverId, pane, previous, entries, { keepStatus: true });
    return;
  }
  if (current()) renderPane(serverId, pane, path, entries);
}

export const sftpNavigate = (serverId, path) => navigatePane(serverId, 'remote', path);
export const localNavigate = (serverId, path) => navigatePane(serverId, 'local', path);

// The directory a list shows now (null before its first listing).
const shownPath = (tab, pane) => shownOf(listOf(tab, pane))?.path ?? null;

// --- Column resizing -----------------------------------------------------------------------------
function startColumnResize(e, serverId, pane, index) {
  const tab = tabOf(serverId);
  if (!tab) return;
  e.preventDefault();
  const widths = [...widthsOf(tab, pane)];
  const startX = e.clientX;
  const startWidth = widths[index];
  dragSession(e, {
    immediate: true,
    start: () => document.body.classList.add('sftp-col-resizing'),
    move: (ev) => {
      widths[index] = Math.max(MIN_COL_PX, startWidth + ev.clientX - startX);
      tab[WIDTH_KEY[pane]] = [...widths];
      const list = listOf(tab, pane);
      if (list) applyColumnWidths(list, widths);
    },
    end: () => document.body.classList.remove('sftp-col-resizing'),
  });
}

// --- Wiring --------------------------------------------------------------------------------------
const OFF_ROW_TARGETS = '.sftp-row-actions, button, input';

function wireList(view, serverId, pane) {
  const list = view.querySelector(`[data-role="${pane}-file-list"]`);
  list.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    const handle = e.target.closest('.sftp-col-resize-handle');
    if (handle) {
      startColumnResize(e, serverId, pane, Number(handle.dataset.col));
      return;
    }
    const row = e.target.closest('.sftp-file-row');
    if (row) {
      if (e.target.closest(OFF_ROW_TARGETS)) return;
      if (e.metaKey || e.ctrlKey || e.shiftKey) startSftpSelectionDrag(e, serverId, pane, row);
      else sftpRowMousedown(e, serverId, pane, row, (items, folder) => dropRows(serverId, pane, items, folder));
      return;
    }
    if (e.altKey || e.target.closest('.sftp-list-header') || e.target.closest(OFF_ROW_TARGETS)) return;
    startSftpBoxSelection(e, serverId, pane, list);
  });
  list.addEventListener('mouseover', (e) => {
    const row = e.target.closest('.sftp-file-row');
    if (row) fillRowButtons(row, pane);
  });
  list.addEventListener('click', (e) => {
    const row = e.target.closest('.sftp-file-row');
    if (!row) return;
    const button = e.target.closest('.sftp-row-btn');
    const entry = rowEntry(row);
    if (button && entry) {
      runRowAction(serverId, pane, button.dataset.act, entry, shownOf(list).path);
      return;
    }
    if (e.target.closest(OFF_ROW_TARGETS)) return;
    toggleRowSelection(serverId, pane, row);
  });
  list.addEventListener('dblclick', (e) => {
    const row = e.target.closest('.sftp-file-row');
    const entry = row && !e.target.closest('.sftp-row-actions') ? rowEntry(row) : null;
    if (entry) openEntry(serverId, pane, entry);
  });
  list.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    const row = e.target.closest('.sftp-file-row');
    const entry = row && rowEntry(row);
    const dir = shownOf(list)?.path;
    if (entry) showRowMenu(e.clientX, e.clientY, serverId, pane, entry, dir);
    else if (!row && pane === 'remote' && dir != null) showRemoteListMenu(e.clientX, e.clientY, serverId, dir);
  });
}

// Rows of one pane let go over the other: local rows upload, remote rows download.
function dropRows(serverId, pane, items, folder) {
  const panes = tabOf(serverId)?.panes;
  if (!panes) return;
  if (pane === 'local') uploadLocalEntries(panes, items, folder);
  else downloadRemoteEntriesToLocal(panes, items, folder);
}

function wireBulkBar(view, serverId, pane) {
  view.querySelector(`[data-role="${pane}-bulk"]`).addEventListener('click', (e) => {
    const action = e.target.closest('[data-bulk]')?.dataset.bulk;
    if (action === 'transfer') (pane === 'local' ? bulkUpload : bulkDownload)(serverId);
    else if (action === 'delete') bulkDelete(serverId, pane);
    else if (action === 'cancel') clearSelection(serverId, pane);
  });
}

function runHeaderAction(serverId, action) {
  const tab = tabOf(serverId);
  if (!tab) return;
  if (action === 'local-up' || action === 'remote-up') {
    const pane = action === 'local-up' ? 'local' : 'remote';
    const up = parentPath(shownPath(tab, pane) ?? tab[PATH_KEY[pane]]);
    if (up) navigatePane(serverId, pane, up);
    return;
  }
  if (action === 'local-refresh') {
    if (tab.localPath) localNavigate(serverId, tab.localPath);
    return;
  }
  if (action === 'transfers') {
    togglePanel(serverId);
    return;
  }
  // The remote pane's buttons work on the directory last listed; before that there is none.
  const dir = shownPath(tab, 'remote');
  if (dir == null) return;
  if (action === 'refresh') sftpNavigate(serverId, dir);
  else if (action === 'mkdir') sftpMkdir(serverId, dir);
  else if (action === 'upload') selectAndUploadLocalFiles(serverId, dir);
}

// A `.sftp-container` holding a copy of the template, wired for the server's tab.
export function createBrowserView(serverId) {
  const view = document.createElement('div');
  view.className = 'sftp-container';
  view.dataset.sftpId = String(serverId);
  view.appendChild(document.getElementById('sftp-tpl').content.cloneNode(true));
  view.addEventListener('click', (e) => {
    const button = e.target.closest('.sftp-pane-header [data-action]');
    if (button && !button.disabled) runHeaderAction(serverId, button.dataset.action);
  });
  for (const pane of ['local', 'remote']) {
    wireList(view, serverId, pane);
    wireBulkBar(view, serverId, pane);
  }
  wirePanel(view, serverId);
  return view;
}

// What actions and transfers may do to the view of `tab`: the transfer sink of the tab's own
// batches. Once the tab is closed or replaced it does nothing.
export function createPaneController(tab) {
  const serverId = tab.server.id;
  const live = () => tabOf(serverId) === tab;
  return {
    serverId,
    keepsRows: true,
    status: (pane, text) => {
      if (live()) setStatus(serverId, pane, text);
    },
    navigate: async (pane, path) => {
      if (live()) await navigatePane(serverId, pane, path);
    },
    path: (pane) => tab[PATH_KEY[pane]] || null,
    clearSelection: (pane) => {
      if (live()) clearSelection(serverId, pane);
    },
    progress: (active, readyText) => {
      if (!live()) return;
      if (active) setStatus(serverId, 'remote', readyText);
      showTrack(tab, active);
    },
    progressValue: (pct) => {
      if (live()) showTrackValue(tab, pct);
    },
    fileStarted: () => {},
    openTransfers: () => {
      if (live()) openPanel(serverId);
    },
  };
}
