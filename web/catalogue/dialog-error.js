// The line in a dialog that says why a save failed: the store's own text after a short prefix,
// shown until the next attempt or the next opening of the dialog.

export const SAVE_FAILED = '저장하지 못했습니다: ';

export const errorText = (e) => (e instanceof Error ? e.message : String(e));

export function showDialogError(id, message) {
  const el = document.getElementById(id);
  el.textContent = message;
  el.classList.remove('hidden');
}

export function clearDialogError(id) {
  const el = document.getElementById(id);
  el.textContent = '';
  el.classList.add('hidden');
}
