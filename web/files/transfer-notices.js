// The floating notices of transfers: the finished-download notice and the upload progress notice.
import { invoke } from '../workspace/bridge-client.js';
import { esc } from '../workspace/helpers.js';
import { clampPct } from './transfer-plan.js';
import { T, uploadDoneTo } from './transfer-texts.js';

const DOWNLOAD_NOTICE_MS = 3000;
const FADE_MS = 300;
const UPLOAD_DONE_FADE_MS = 2500;
const UPLOAD_ERROR_FADE_MS = 4000;

export function showDownloadToast(name) {
  document.querySelectorAll('.download-toast').forEach((el) => el.remove());
  const toast = document.createElement('div');
  toast.className = 'download-toast';
  toast.innerHTML = `
    <div class="download-toast-body">
      <span class="download-toast-icon">✓</span>
      <div class="download-toast-text">
        <div class="download-toast-title">${esc(T.downloadDone)}</div>
        <div class="download-toast-name">${esc(name)}</div>
      </div>
      <button class="download-toast-open" id="toast-open-folder">${esc(T.openFolder)}</button>
      <button class="download-toast-close">✕</button>
    </div>
    <div class="download-toast-countdown"></div>`;
  document.body.appendChild(toast);
  const countdown = toast.querySelector('.download-toast-countdown');
  let timer = null;
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    clearTimeout(timer);
    toast.classList.remove('visible');
    setTimeout(() => toast.remove(), FADE_MS);
  };
  // The countdown bar restarts with the timer: its animation is set anew each time.
  const startTimer = () => {
    clearTimeout(timer);
    countdown.style.animation = 'none';
    void countdown.offsetWidth;
    countdown.style.animation = '';
    toast.classList.remove('paused');
    timer = setTimeout(close, DOWNLOAD_NOTICE_MS);
  };
  toast.addEventListener('mouseenter', () => {
    clearTimeout(timer);
    toast.classList.add('paused');
  });
  toast.addEventListener('mouseleave', () => {
    if (!closed) startTimer();
  });
  toast.querySelector('#toast-open-folder').addEventListener('click', () => {
    close();
    invoke('open_downloads_dir').catch(() => {});
  });
  toast.querySelector('.download-toast-close').addEventListener('click', close);
  requestAnimationFrame(() => {
    if (closed) return;
    toast.classList.add('visible');
    startTimer();
  });
  return toast;
}

// A notice that follows an upload file by file: setFile, update, finish and error.
export function showUploadProgressToast(count) {
  document.querySelectorAll('.sftp-toast').forEach((el) => el.remove());
  const el = document.createElement('div');
  el.className = 'sftp-toast sftp-toast-ok upload-notice visible';
  el.innerHTML = `
    <div class="upload-notice-label">
      <span class="upload-notice-icon">↑</span>
      <span class="upload-notice-name"></span>
      <span class="upload-notice-count"></span>
    </div>
    <div class="upload-notice-track"><div class="upload-notice-bar"></div></div>
    <span class="upload-notice-pct">0%</span>`;
  const nameEl = el.querySelector('.upload-notice-name');
  const countEl = el.querySelector('.upload-notice-count');
  const bar = el.querySelector('.upload-notice-bar');
  const pctEl = el.querySelector('.upload-notice-pct');
  nameEl.textContent = T.noticePreparing;
  document.body.appendChild(el);

  const show = (pct) => {
    bar.style.width = `${pct}%`;
    pctEl.textContent = `${pct}%`;
  };
  const fadeAfter = (ms) =>
    setTimeout(() => {
      el.classList.remove('visible');
      setTimeout(() => el.remove(), FADE_MS);
    }, ms);
  el.addEventListener('click', () => el.remove());

  return {
    el,
    setFile(name, i) {
      nameEl.textContent = name;
      countEl.textContent = count > 1 ? `${i}/${count}` : '';
      show(0);
    },
    update(value) {
      show(clampPct(value));
    },
    finish(destination) {
      nameEl.textContent = uploadDoneTo(destination);
      countEl.textContent = '';
      show(100);
      fadeAfter(UPLOAD_DONE_FADE_MS);
    },
    error(message) {
      el.className = 'sftp-toast sftp-toast-error visible';
      el.textContent = message;
      fadeAfter(UPLOAD_ERROR_FADE_MS);
    },
  };
}
