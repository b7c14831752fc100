// What the page says about the catalogue itself, in a strip at the top of the window: a catalogue
// that could only be opened read-only, and stored passwords that could not be read, with the way
// to a new key. Each is said once per page load, plainly, and can be closed.
import { invoke } from '../workspace/bridge-client.js';
import { confirmDialog, esc, showToast } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { reloadAndRedraw } from './tree.js';
import { unreadableCount } from './unreadable.js';

const said = new Set();

function notice(kind, html) {
  if (said.has(kind)) return null;
  said.add(kind);
  const el = document.createElement('div');
  el.className = 'catalogue-notice';
  el.dataset.kind = kind;
  el.innerHTML = `${html}<button class="notice-close" data-tip="닫기">✕</button>`;
  el.querySelector('.notice-close').addEventListener('click', () => el.remove());
  document.getElementById('catalogue-notices').appendChild(el);
  return el;
}

export function showReadOnlyNotice(path) {
  notice('read-only', `<div class="notice-text">카탈로그 파일에 쓸 수 없어 읽기 전용으로 열었습니다. 서버와 그룹을 바꾸거나 추가할 수 없습니다.</div>`
    + `<div class="notice-detail">${esc(path)}</div>`);
}

// The key's own trouble when it has one (gone, a keyring that did not answer), else values that
// did not decrypt under a key that is there.
function unreadableText(count, problem) {
  return problem
    ? `비밀번호 암호화 키를 찾을 수 없어 저장된 비밀번호 ${count}개를 읽을 수 없습니다. `
      + '키를 되찾을 수 없다면 새 암호화 키를 만드세요: 읽을 수 있는 비밀번호는 새 키로 다시 암호화되고, '
      + '읽을 수 없는 비밀번호는 ⚠ 표시된 서버를 열 때 한 번 다시 입력하면 저장됩니다.'
    : `저장된 비밀번호 ${count}개를 읽을 수 없습니다 (다른 키로 암호화되었거나 값이 손상됨). `
      + '⚠ 표시된 서버를 열 때 비밀번호를 한 번 다시 입력하면 저장됩니다.';
}

async function renewKey(el) {
  const sure = await confirmDialog('새 암호화 키를 만들까요?\n읽을 수 있는 비밀번호는 새 키로 다시 암호화되고, 읽을 수 없는 비밀번호는 서버를 열 때 다시 입력해야 합니다.', '만들기');
  if (!sure) return;
  const error = el.querySelector('.notice-error');
  try {
    const { reprotected, unreadable } = await invoke('catalogue_new_key');
    el.remove();
    const rest = unreadable ? ` 읽을 수 없는 비밀번호 ${unreadable}개는 서버를 열 때 다시 입력하세요.` : '';
    showToast(`새 암호화 키를 만들었습니다. 비밀번호 ${reprotected}개를 새 키로 다시 암호화했습니다.${rest}`, { type: 'ok', duration: 8000 });
    await reloadAndRedraw();
  } catch (e) {
    error.textContent = `새 암호화 키를 만들지 못했습니다: ${e}`;
    error.classList.remove('hidden');
  }
}

// After the catalogue has loaded: says how many stored passwords could not be read, and why.
export async function showUnreadableNotice() {
  const count = unreadableCount(state.servers, state.serverUsers);
  if (!count || said.has('passwords')) return;
  let problem = null;
  try {
    ({ problem } = await invoke('catalogue_key_state'));
  } catch (e) {
    problem = String(e);
  }
  const el = notice('passwords', `<div class="notice-text">${esc(unreadableText(count, problem))}</div>`
    + (problem ? `<div class="notice-detail">${esc(problem)}</div>` : '')
    + '<div class="notice-error hidden"></div>'
    + '<div class="notice-actions"><button class="btn btn-primary notice-new-key">새 암호화 키 만들기</button></div>');
  el?.querySelector('.notice-new-key').addEventListener('click', () => renewKey(el));
}
