// Opening a server whose stored password could not be read: the password dialog asks for it once
// (for the jump host too when that one is unreadable), the catalogue stores what was typed, and
// the server opens with it. The next opening needs nothing.
import { invoke } from '../workspace/bridge-client.js';
import { askPassword } from '../workspace/askpass-dialog.js';
import { showToast } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { reloadAndRedraw, serverInputOf } from './tree.js';
import { passwordsToAsk } from './unreadable.js';

const promptFor = (p) => `저장된 비밀번호를 읽을 수 없습니다. ${p.user}@${p.host}의 비밀번호를 입력하세요:`;

// Calls `open` with the server once every unreadable password it needs has been typed again;
// nothing opens when a question is cancelled.
export async function withReadablePasswords(server, open) {
  const wanted = passwordsToAsk(server);
  if (!wanted.length) return open(server);
  const typed = {};
  for (const p of wanted) {
    const text = await askPassword(server.name, promptFor(p));
    if (text === null) return undefined;
    typed[p.key] = text;
  }
  try {
    await invoke('db_update_server', { server: serverInputOf(server, typed) });
    await reloadAndRedraw();
  } catch (e) {
    showToast(`비밀번호를 저장하지 못했습니다: ${e}`, { duration: 6000 });
  }
  const stored = state.servers.find((s) => s.id === server.id);
  return open(stored && passwordsToAsk(stored).length === 0 ? stored : { ...server, ...typed });
}
