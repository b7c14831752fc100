// The SSH client's questions that no stored password answers (no password stored, a key's
// passphrase, a one-time code, a stored password that was refused): a small dialog per question,
// titled with the server's name, showing the client's own prompt, with a masked field. OK
// answers; cancel fails the question. Questions of several terminals wait their turn. The page
// asks its own password questions in the same dialog (`askPassword`).
import { invoke, listen } from './bridge-client.js';
import { state } from './state.js';

const waiting = [];
let shown = null;

function byId(id) {
  return document.getElementById(id);
}

function answer(question, text) {
  invoke('answer_askpass', { id: question.id, request: question.request, answer: text }).catch(() => {});
}

const clientQuestion = (id, request, prompt) => ({ id, prompt, reply: (text) => answer({ id, request }, text) });

function showNext() {
  shown = waiting.shift() ?? null;
  const overlay = byId('askpass-modal');
  if (!shown) {
    overlay.classList.add('hidden');
    return;
  }
  byId('askpass-title').textContent = shown.title ?? state.tabs.get(shown.id)?.server?.name ?? '';
  byId('askpass-prompt').textContent = shown.prompt;
  const input = byId('askpass-input');
  input.value = '';
  overlay.classList.remove('hidden');
  input.focus();
}

function finish(text) {
  if (!shown) return;
  shown.reply(text);
  // The answer is not kept in the page once it is on its way.
  byId('askpass-input').value = '';
  showNext();
}

function ask(question) {
  waiting.push(question);
  if (!shown) showNext();
}

// A password question of the page's own: resolves with the text, or null when cancelled.
export function askPassword(title, prompt) {
  return new Promise((resolve) => ask({ id: null, title, prompt, reply: resolve }));
}

// The terminal's session ended or was closed: its questions are moot.
export function dropQuestions(id) {
  for (let i = waiting.length - 1; i >= 0; i--) if (waiting[i].id === id) waiting.splice(i, 1);
  if (shown?.id === id) showNext();
}

export function initAskpassDialog() {
  const input = byId('askpass-input');
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      finish(input.value);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      finish(null);
    }
  });
  document.querySelector('#askpass-modal .askpass-ok').addEventListener('click', () => finish(input.value));
  document.querySelector('#askpass-modal .askpass-cancel').addEventListener('click', () => finish(null));
  listen('askpass-prompt', (e) => {
    const { id, request, prompt } = e.payload;
    if (state.tabs.has(id)) ask(clientQuestion(id, request, prompt));
    else answer({ id, request }, null);
  });
}
