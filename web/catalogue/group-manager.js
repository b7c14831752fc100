// The group manager on the settings dialog's groups page, and group deletion.
import { invoke } from '../workspace/bridge-client.js';
import { confirmDialog, esc } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { groupOptions, groupsDepthFirst } from './group-tree.js';
import { buildServerTree, reloadAndRedraw } from './tree.js';
import { catalogueHooks } from './hooks.js';
import { SAVE_FAILED, clearDialogError, errorText, showDialogError } from './dialog-error.js';

const $ = (id) => document.getElementById(id);

// Also on every opening of the settings dialog, so an old failure is not shown again.
export function renderGroupManagerList() {
  clearDialogError('group-manager-error');
  const list = $('group-manager-list');
  if (!state.groups.length) {
    list.innerHTML = '<div class="group-manager-empty">등록된 그룹이 없습니다.</div>';
  } else {
    list.innerHTML = groupsDepthFirst(state.groups)
      .map(({ group, depth }) => {
        const indent = depth > 0 ? ` style="padding-left:${12 + 16 * depth}px"` : '';
        const prefix = depth > 0 ? '└ ' : '';
        return `<div class="group-manager-item" data-group-id="${group.id}"${indent}>
            <span class="gm-name">${prefix}${esc(group.name)}</span>
            <span class="gm-actions">
              <button class="btn btn-small gm-edit">편집</button>
              <button class="btn btn-small btn-danger gm-delete">삭제</button>
            </span>
          </div>`;
      })
      .join('');
  }
  const parent = $('new-group-parent');
  const previous = parent.value;
  parent.innerHTML = '<option value="">— 최상위 그룹 —</option>'
    + groupOptions(state.groups).map((o) => `<option value="${o.value}">${esc(o.text)}</option>`).join('');
  parent.value = [...parent.options].some((o) => o.value === previous) ? previous : '';
}

async function addGroup() {
  const input = $('new-group-input');
  const name = input.value.trim();
  if (!name) {
    input.focus();
    return;
  }
  const parentValue = $('new-group-parent').value;
  try {
    const group = await invoke('db_add_group', { name, parentId: parentValue === '' ? null : Number(parentValue) });
    state.groups.push(group);
  } catch (e) {
    showDialogError('group-manager-error', SAVE_FAILED + errorText(e));
    input.focus();
    return;
  }
  input.value = '';
  buildServerTree();
  catalogueHooks.catalogueChanged();
  renderGroupManagerList();
}

export function startEditGroup(groupId) {
  const row = document.querySelector(`.group-manager-item[data-group-id="${groupId}"]`);
  const group = state.groups.find((g) => g.id === groupId);
  if (!row || !group || row.classList.contains('editing')) return;
  row.classList.add('editing');
  const nameEl = row.querySelector('.gm-name');
  const actions = row.querySelector('.gm-actions');
  const savedName = nameEl.innerHTML;
  const savedActions = actions.innerHTML;
  nameEl.innerHTML = `<input class="gm-input" type="text" value="${esc(group.name)}">`;
  actions.innerHTML = '<button class="btn btn-small btn-primary gm-save">저장</button><button class="btn btn-small gm-cancel">취소</button>';
  const input = nameEl.querySelector('input');
  input.focus();
  input.select();
  const end = () => {
    clearDialogError('group-manager-error');
    row.classList.remove('editing');
    nameEl.innerHTML = savedName;
    actions.innerHTML = savedActions;
  };
  const save = async () => {
    const name = input.value.trim();
    if (!name) {
      input.focus();
      return;
    }
    if (name === group.name) {
      end();
      return;
    }
    try {
      await invoke('db_update_group', { id: groupId, name });
    } catch (e) {
      showDialogError('group-manager-error', SAVE_FAILED + errorText(e));
      input.focus();
      return;
    }
    await reloadAndRedraw();
    renderGroupManagerList();
  };
  // Enter is this row's: the settings dialog's own Enter must not add a group as well.
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      end();
    }
  });
  actions.querySelector('.gm-save').addEventListener('click', save);
  actions.querySelector('.gm-cancel').addEventListener('click', end);
}

export async function deleteGroup(group) {
  const members = state.servers.filter((s) => s.group_id === group.id).length;
  let message = `"${group.name}" 그룹을 삭제하시겠습니까?`;
  if (members > 0) message += `\n(${members}개 서버의 그룹이 해제됩니다)`;
  if (!(await confirmDialog(message))) return;
  try {
    await invoke('db_delete_group', { id: group.id });
  } catch (e) {
    alert(`그룹을 삭제하지 못했습니다: ${errorText(e)}`);
    return;
  }
  await reloadAndRedraw();
  renderGroupManagerList();
}

export function initGroupManager() {
  $('btn-add-group').addEventListener('click', addGroup);
  $('new-group-input').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    addGroup();
  });
  $('group-manager-list').addEventListener('click', (e) => {
    const row = e.target.closest('.group-manager-item');
    if (!row || row.classList.contains('editing')) return;
    const id = Number(row.dataset.groupId);
    if (e.target.closest('.gm-edit')) startEditGroup(id);
    else if (e.target.closest('.gm-delete')) {
      const group = state.groups.find((g) => g.id === id);
      if (group) deleteGroup(group);
    }
  });
}
