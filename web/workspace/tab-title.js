// The markup of a terminal tab's title, free of the DOM.
import { esc } from './helpers.js';

// `openOfServer` counts the terminal tabs of the same server already open.
export function terminalTabTitle(server, creds, explicitLogin, openOfServer) {
  let html = esc(server.name);
  if (explicitLogin) html += ` <span class="tab-user-badge">${esc(creds.label || creds.user)}</span>`;
  if (openOfServer > 0) html += ` <span class="tab-session-num">#${openOfServer + 1}</span>`;
  return html;
}

export function buildTabMarkup(icon, prefix, titleHtml) {
  return `<span class="tab-prefix"><span class="tab-prefix-icon">${icon}</span><span class="tab-prefix-text">${esc(prefix)}</span></span>`
    + `<span class="tab-title">${titleHtml}</span><span class="tab-status"></span><span class="tab-close">✕</span>`;
}
