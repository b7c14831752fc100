// The question asked when a file of a transfer meets a file of the same name in the target
// folder: overwrite, skip or keep both under a numbered name, optionally for the rest of the batch.
import { esc } from '../workspace/helpers.js';
import { T, overwriteAsk } from './transfer-texts.js';

const FADE_MS = 200;

// Batches may meet conflicts at the same time: their questions wait for each other.
let lastQuestion = Promise.resolve();

function showQuestion(name) {
  const overlay = document.createElement('div');
  overlay.className = 'confirm-overlay overwrite-dialog';
  overlay.innerHTML = `<div class="confirm-box">
      <div class="confirm-msg">${esc(overwriteAsk(name))}</div>
      <label class="overwrite-all"><input type="checkbox" class="overwrite-all-box"> ${esc(T.applyToAll)}</label>
      <div class="confirm-actions">
        <button class="btn btn-ghost" data-choice="skip">${esc(T.skip)}</button>
        <button class="btn btn-ghost" data-choice="rename">${esc(T.renameCopy)}</button>
        <button class="btn btn-primary" data-choice="overwrite">${esc(T.overwrite)}</button>
      </div>
    </div>`;
  document.body.appendChild(overlay);
  requestAnimationFrame(() => overlay.classList.add('visible'));
  const all = overlay.querySelector('.overwrite-all-box');
  return new Promise((resolve) => {
    const finish = (choice) => {
      document.removeEventListener('keydown', onKey, true);
      overlay.classList.remove('visible');
      setTimeout(() => overlay.remove(), FADE_MS);
      resolve(choice ? { choice, all: all.checked } : null);
    };
    // Escape keeps the old file; Enter is not bound, so no key press overwrites by accident.
    const onKey = (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      finish(null);
    };
    document.addEventListener('keydown', onKey, true);
    overlay.addEventListener('click', (e) => {
      const button = e.target.closest('[data-choice]');
      if (button) finish(button.dataset.choice);
    });
  });
}

// Resolves {choice, all}, or null when dismissed.
export function askOverwrite(name) {
  const answer = lastQuestion.then(() => showQuestion(name));
  lastQuestion = answer.catch(() => {});
  return answer;
}
