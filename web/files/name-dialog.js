// The two small dialogs that ask for one name: a new folder's, and an entry's new name.

// Shows the dialog `overlayId` with its input set to `initial` and selected. Resolves with the
// trimmed name, or null when closed. With `keepOpenWhenEmpty` an empty name does not confirm.
export function askName(overlayId, initial, { keepOpenWhenEmpty = false } = {}) {
  const overlay = document.getElementById(overlayId);
  const input = overlay.querySelector('input');
  input.value = initial;
  overlay.classList.remove('hidden');
  input.focus();
  input.select();
  return new Promise((resolve) => {
    const wiring = new AbortController();
    const finish = (value) => {
      wiring.abort();
      overlay.classList.add('hidden');
      resolve(value);
    };
    const confirm = () => {
      const name = input.value.trim();
      if (!name && keepOpenWhenEmpty) {
        input.focus();
        return;
      }
      finish(name);
    };
    const { signal } = wiring;
    input.addEventListener(
      'keydown',
      (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          e.preventDefault();
          confirm();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          finish(null);
        }
      },
      { signal },
    );
    overlay.querySelector('.name-ok').addEventListener('click', confirm, { signal });
    overlay.querySelector('.name-cancel').addEventListener('click', () => finish(null), { signal });
    overlay.addEventListener(
      'click',
      (e) => {
        if (e.target === overlay) finish(null);
      },
      { signal },
    );
  });
}
