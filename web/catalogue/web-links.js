// Web addresses of services: links anywhere in the page and the graph's web-service menu open
// them in the default browser instead of navigating the page.
import { openUrl } from '../workspace/bridge-client.js';

// An href for a link only when the address is a web address; anything else stays a plain text
// link that only the opener (which refuses other schemes) acts on.
export const webHref = (url) => (/^https?:\/\//i.test(String(url ?? '')) ? url : null);

export function openServiceUrl(url) {
  openUrl(url).catch((e) => console.warn('address not opened:', url, e));
}

let menuUrl = null;

function hideWebSvcContextMenu() {
  document.getElementById('web-svc-context-menu').classList.add('hidden');
  menuUrl = null;
}

export function showWebSvcContextMenu(x, y, url) {
  const menu = document.getElementById('web-svc-context-menu');
  menuUrl = url;
  menu.style.left = `${Math.min(x, window.innerWidth - 160)}px`;
  menu.style.top = `${Math.min(y, window.innerHeight - 48)}px`;
  menu.classList.remove('hidden');
}

export function initWebLinks() {
  document.addEventListener('click', (e) => {
    const link = e.target.closest?.('.svc-link, .svc-link-table');
    if (!link) return;
    e.preventDefault();
    openServiceUrl(link.dataset.url);
  });
  const menu = document.getElementById('web-svc-context-menu');
  document.getElementById('ctx-web-open').addEventListener('click', () => {
    const url = menuUrl;
    hideWebSvcContextMenu();
    if (url) openServiceUrl(url);
  });
  document.addEventListener('click', (e) => {
    if (!menu.classList.contains('hidden') && !menu.contains(e.target)) hideWebSvcContextMenu();
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !menu.classList.contains('hidden')) hideWebSvcContextMenu();
  });
}
