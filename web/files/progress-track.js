// The progress track in the header of a tab's remote pane: a running stripe until the first
// percentage comes, the percentage, and 100 % held a moment after the end.
import { part } from './pane-parts.js';
import { clampPct } from './transfer-plan.js';

const PROGRESS_HOLD_MS = 600;

const trackOf = (tab) => {
  const track = part(tab, 'remote-progress');
  const bar = part(tab, 'remote-progress-bar');
  const text = part(tab, 'remote-progress-pct');
  return track && bar && text ? { track, bar, text } : null;
};

export function showTrackValue(tab, pct) {
  const t = trackOf(tab);
  if (!t) return;
  const value = clampPct(pct);
  t.track.classList.remove('hidden');
  t.text.classList.remove('hidden');
  t.bar.classList.remove('running');
  t.bar.style.width = `${value}%`;
  t.text.textContent = `${value}%`;
}

export function showTrack(tab, active) {
  clearTimeout(tab._progressTimer);
  tab._progressTimer = null;
  const t = trackOf(tab);
  if (!t) return;
  if (active) {
    t.track.classList.remove('hidden');
    t.text.classList.remove('hidden');
    t.text.textContent = '0%';
    t.bar.style.width = '';
    t.bar.classList.add('running');
    return;
  }
  t.bar.classList.remove('running');
  t.bar.style.width = '100%';
  t.text.textContent = '100%';
  tab._progressTimer = setTimeout(() => {
    tab._progressTimer = null;
    t.track.classList.add('hidden');
    t.text.classList.add('hidden');
    t.bar.style.width = '0%';
  }, PROGRESS_HOLD_MS);
}
