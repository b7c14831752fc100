// Small helpers every part of the page shares: escaping, dialogs, toasts, clipboard.

// HTML-safe text of any value (null and undefined give '').
export function esc(value) {
  return String(value ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

export function isApplePlatform() {
  const p = navigator.platform || '';
  return /Mac|iPhone|iPad/.test(p) || /Macintosh/.test(navigator.userAgent || '');
}

export function isWindowsPlatform() {
  return /Win/.test(navigator.platform || '') || /Windows/.test(navigator.userAgent || '');
}

const nextFrame = (fn) => requestAnimationFrame(fn);

// Builds one of the topmost overlays (confirm, prompt) and wires its keys. `answer` is called
// once with the result; the overlay fades out and goes away 200 ms later.
function openTopDialog(innerHtml, { onOk, cancelValue, focusSelector }) {
  document.querySelectorAll('.confirm-overlay').forEach((el) => el.remove());
  const overlay = document.createElement('div');
  overlay.className = 'confirm-overlay';
  overlay.innerHTML = `<div class="confirm-box">${innerHtml}</div>`;
  document.body.appendChild(overlay);
  nextFrame(() => overlay.classList.add('visible'));
  return new Promise((resolve) => {
    let done = false;
    const finish = (value) => {
      if (done) return;
      done = true;
      document.removeEventListener('keydown', onKey, true);
      overlay.classList.remove('visible');
      setTimeout(() => overlay.remove(), 200);
      resolve(value);
    };
    const onKey = (e) => {
      if (!overlay.isConnected) {
        document.removeEventListener('keydown', onKey, true);
        return;
      }
      if (e.key === 'Enter') {
        e.preventDefault();
        e.stopPropagation();
        // The focused button is the one the user chose, "취소" included.
        const focused = document.activeElement;
        if (focused?.tagName === 'BUTTON' && overlay.contains(focused)) focused.click();
        else finish(onOk());
      } else if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        finish(cancelValue);
      }
    };
    document.addEventListener('keydown', onKey, true);
    onBackdropClick(overlay, () => finish(cancelValue));
    overlay.querySelector('.confirm-cancel').addEventListener('click', () => finish(cancelValue));
    overlay.querySelector('.confirm-ok').addEventListener('click', () => finish(onOk()));
    if (focusSelector) setTimeout(() => overlay.querySelector(focusSelector)?.focus(), 50);
  });
}

export function confirmDialog(message, okLabel = '삭제') {
  const msg = esc(message).replace(/\n/g, '<br>');
  return openTopDialog(
    `<div class="confirm-msg">${msg}</div>
     <div class="confirm-actions">
       <button class="btn btn-ghost confirm-cancel">취소</button>
       <button class="btn btn-primary confirm-ok">${esc(okLabel)}</button>
     </div>`,
    { onOk: () => true, cancelValue: false },
  );
}

// One line of input: resolves with the answer, or null when cancelled.
function inputDialog(message, { type, placeholder, answer }) {
  let input;
  const p = openTopDialog(
    `<div class="confirm-msg">${esc(message)}</div>
     <input class="prompt-input" type="${type}" ${placeholder === null ? 'autocomplete="off"' : `placeholder="${esc(placeholder)}"`}>
     <div class="confirm-actions">
       <button class="btn btn-ghost confirm-cancel">취소</button>
       <button class="btn btn-primary confirm-ok">확인</button>
     </div>`,
    { onOk: () => answer(input.value), cancelValue: null, focusSelector: '.prompt-input' },
  );
  input = document.querySelector('.confirm-overlay .prompt-input');
  return p;
}

export function promptDialog(message, placeholder = '') {
  return inputDialog(message, { type: 'text', placeholder, answer: (v) => v.trim() });
}

// The same with a masked field, for a passphrase: the answer is taken as typed, spaces and all.
export function secretPromptDialog(message) {
  return inputDialog(message, { type: 'password', placeholder: null, answer: (v) => v });
}

export function showToast(message, { type = 'error', duration = 3000, anchor = null } = {}) {
  document.querySelectorAll('.sftp-toast').forEach((el) => el.remove());
  const toast = document.createElement('div');
  toast.className = `sftp-toast sftp-toast-${type}`;
  toast.textContent = message;
  if (anchor) {
    const r = anchor.getBoundingClientRect();
    toast.style.top = `${r.top + r.height / 2}px`;
    toast.style.left = `${r.left + r.width / 2}px`;
    toast.style.right = 'auto';
  }
  document.body.appendChild(toast);
  nextFrame(() => toast.classList.add('visible'));
  const dismiss = () => {
    toast.classList.remove('visible');
    setTimeout(() => toast.remove(), 300);
  };
  const timer = setTimeout(dismiss, duration);
  toast.addEventListener('click', () => {
    clearTimeout(timer);
    dismiss();
  });
  return toast;
}

// Resolves whether the text reached the clipboard.
export async function copyTextToClipboard(value) {
  const text = String(value ?? '');
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    area.readOnly = true;
    area.style.position = 'fixed';
    area.style.left = '-9999px';
    document.body.appendChild(area);
    area.select();
    const copied = document.execCommand('copy');
    area.remove();
    return copied;
  }
}

// A click on the backdrop itself: one pressed inside the dialog (a text selection dragged out
// of a field) and released on the backdrop is not one.
function onBackdropClick(overlay, fn) {
  let pressedOnBackdrop = false;
  overlay.addEventListener('mousedown', (e) => {
    pressedOnBackdrop = e.target === overlay;
  });
  overlay.addEventListener('click', (e) => {
    if (e.target === overlay && pressedOnBackdrop) fn();
    pressedOnBackdrop = false;
  });
}

// The dialogs wired below, for the keys: each overlay's close and its main button.
const wiredOverlays = new Map();

const topmostOpenOverlay = () =>
  [...wiredOverlays.keys()].filter((o) => o.isConnected && !o.classList.contains('hidden')).sort((a, b) => {
    const za = Number(getComputedStyle(a).zIndex) || 0;
    const zb = Number(getComputedStyle(b).zIndex) || 0;
    return za - zb || (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1);
  }).at(-1);

// Escape closes the open dialog; Enter presses its main button, except in a multi-line field,
// on a button (which takes Enter itself) and in a list choice.
function dialogKeys(e) {
  if (e.defaultPrevented || e.isComposing || document.querySelector('.confirm-overlay')) return;
  const overlay = topmostOpenOverlay();
  if (!overlay) return;
  const { close, defaultButton } = wiredOverlays.get(overlay);
  if (e.key === 'Escape') {
    e.preventDefault();
    close();
  } else if (e.key === 'Enter' && !e.shiftKey) {
    const t = e.target;
    if (t instanceof Element && t.closest('textarea, button, select, a, [contenteditable="true"], .xterm')) return;
    const main = mainButtonFor(overlay, t, defaultButton);
    if (!main) return;
    e.preventDefault();
    main.click();
  }
}

const shownPrimary = (el) => [...el.querySelectorAll('.btn-primary')].find((b) => b.offsetParent !== null && !b.disabled);

// The main button of the part of the dialog the focus is in (a sub-form has its own), or, with
// the focus outside the dialog, the dialog's first one where it has a default.
function mainButtonFor(overlay, target, defaultButton) {
  if (!(target instanceof Element) || !overlay.contains(target)) return defaultButton ? shownPrimary(overlay) : null;
  for (let n = target; n && n !== overlay.parentElement; n = n.parentElement) {
    const b = shownPrimary(n);
    if (b) return b;
  }
  return null;
}

// Wires the ✕ button, Escape, Enter and (unless `keepOnBackdrop`) the backdrop of a dialog
// overlay.
// `defaultButton`: Enter with the focus outside the dialog presses its first main button.
export function wireOverlay(overlay, close, { keepOnBackdrop = false, defaultButton = true } = {}) {
  overlay.querySelectorAll('.modal-close').forEach((b) => b.addEventListener('click', close));
  if (!keepOnBackdrop) onBackdropClick(overlay, close);
  if (wiredOverlays.size === 0) document.addEventListener('keydown', dialogKeys);
  wiredOverlays.set(overlay, { close, defaultButton });
}
