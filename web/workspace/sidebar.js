// The sidebar's width handle and fold button, the about box and the sidebar menu.
import { invoke } from './bridge-client.js';
import { dragSession } from './gestures.js';
import { wireOverlay } from './helpers.js';
import { menuOpen, openMenu } from './menu.js';
import { refitActiveTab } from './terminal-tabs.js';

export const SIDEBAR_MIN_PX = 160;
export const SIDEBAR_MAX_PX = 400;

export const clampSidebarWidth = (px) => Math.max(SIDEBAR_MIN_PX, Math.min(SIDEBAR_MAX_PX, px));

export function initResizeHandle() {
  const handle = document.getElementById('resize-handle');
  const sidebar = document.querySelector('.sidebar');
  handle.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = sidebar.getBoundingClientRect().width;
    dragSession(e, {
      immediate: true,
      start: () => {
        handle.classList.add('dragging');
        document.body.style.userSelect = 'none';
        document.body.style.cursor = 'col-resize';
      },
      move: (ev) => {
        sidebar.style.width = `${clampSidebarWidth(startWidth + ev.clientX - startX)}px`;
      },
      end: () => {
        handle.classList.remove('dragging');
        document.body.style.userSelect = '';
        document.body.style.cursor = '';
        refitActiveTab();
      },
    });
  });
}

export function initSidebarToggle() {
  const btn = document.getElementById('btn-sidebar-toggle');
  btn.addEventListener('click', () => {
    const folded = document.querySelector('.app').classList.toggle('sidebar-collapsed');
    btn.textContent = folded ? '▶' : '◀';
    btn.dataset.tip = folded ? '서버 목록 열기' : '서버 목록 닫기';
    requestAnimationFrame(refitActiveTab);
  });
}

export function showAbout() {
  document.getElementById('about-overlay').classList.remove('hidden');
}

export function initAbout() {
  const overlay = document.getElementById('about-overlay');
  wireOverlay(overlay, () => overlay.classList.add('hidden'));
  document.getElementById('about-manual-btn').addEventListener('click', async () => {
    try {
      await invoke('open_user_manual');
    } catch (e) {
      alert(`매뉴얼을 열 수 없습니다: ${e}`);
    }
  });
}

// The "···" menu: `items` are {icon, label, run} rows and '-' separators.
export function initSidebarMenu(items) {
  const btn = document.getElementById('btn-sidebar-menu');
  const menu = document.getElementById('sidebar-menu');
  // The press on the button closes an open menu before its click comes: that click must not open
  // it again.
  let wasOpen = false;
  btn.addEventListener('mousedown', () => {
    wasOpen = menuOpen(menu);
  });
  btn.addEventListener('click', (e) => {
    if (wasOpen) {
      wasOpen = false;
      return;
    }
    // A click from the keyboard (Enter or Space on the button) has no pointer behind it.
    openMenu(menu, items, { below: btn }, { focusFirst: e.detail === 0 });
  });
}
