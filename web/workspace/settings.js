// The settings dialog frame: its pages behind tabs.
import { wireOverlay } from './helpers.js';

const pageHooks = { opened: () => {}, groups: () => {}, terminal: () => {}, backup: () => {}, closed: () => {} };

// Each page registers what to do when it is shown; the dialog, what to do on opening (fill the
// pages) and on closing.
export function setSettingsPageHook(page, fn) {
  pageHooks[page] = fn;
}

export function switchSettingsTab(page) {
  for (const tab of document.querySelectorAll('.settings-tab')) tab.classList.toggle('active', tab.dataset.tab === page);
  for (const panel of document.querySelectorAll('.settings-panel')) panel.classList.toggle('hidden', panel.id !== `panel-${page}`);
  pageHooks[page]?.();
}

export function openSettingsModal(page = 'groups') {
  pageHooks.opened();
  switchSettingsTab(page);
  document.getElementById('settings-overlay').classList.remove('hidden');
}

export function closeSettingsModal() {
  document.getElementById('settings-overlay').classList.add('hidden');
  pageHooks.closed();
}

export function initSettingsDialog() {
  // Settings has no one main button: Enter acts only inside a form of it.
  wireOverlay(document.getElementById('settings-overlay'), closeSettingsModal, { defaultButton: false });
  document.getElementById('settings-close').addEventListener('click', closeSettingsModal);
  for (const tab of document.querySelectorAll('.settings-tab')) {
    tab.addEventListener('click', () => switchSettingsTab(tab.dataset.tab));
  }
}
