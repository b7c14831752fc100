// Web addresses of services: links anywhere in the page and the graph's web-service menu open
// them in the default browser instead of navigating the page.
import { openUrl } from '../workspace/bridge-client.js';
import { openMenu } from '../workspace/menu.js';

// An href for a link only when the address is a web address; anything else stays a plain text
// link that only the opener (which refuses other schemes) acts on.
export const webHref = (url) => (/^https?:\/\//i.test(String(url ?? '')) ? url : null);

export function openServiceUrl(url) {
  openUrl(url).catch((e) => console.warn('address not opened:', url, e));
}

export function showWebSvcContextMenu(x, y, url) {
  openMenu(document.getElementById('web-svc-context-menu'), [{ id: 'ctx-web-open', label: '🌐 웹페이지 열기', run: () => openServiceUrl(url) }], { x, y });
}

export function initWebLinks() {
  document.addEventListener('click', (e) => {
    const link = e.target.closest?.('.svc-link, .svc-link-table');
    if (!link) return;
    e.preventDefault();
    openServiceUrl(link.dataset.url);
  });
}
