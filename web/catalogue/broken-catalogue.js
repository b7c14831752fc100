// The page shown in place of everything else when the catalogue file could not be opened at start
// (not an SQLite database, or it failed its integrity check): what happened, the file's path, and
// the two ways on. The file itself was left as it was.
import { invoke } from '../workspace/bridge-client.js';
import { showToast } from '../workspace/helpers.js';

const $ = (id) => document.getElementById(id);

// Shows the page for `condition` (from catalogue_state) and resolves once a new catalogue has
// started in the damaged one's place.
export function showBrokenCatalogue(condition) {
  $('catalogue-broken-path').textContent = condition.path;
  $('catalogue-broken-detail').textContent = condition.detail ?? '';
  $('catalogue-broken').classList.remove('hidden');
  const error = $('catalogue-broken-error');
  return new Promise((resolve) => {
    $('btn-catalogue-quit').addEventListener('click', () => invoke('app_quit').catch(() => {}));
    $('btn-catalogue-fresh').addEventListener('click', async () => {
      try {
        const started = await invoke('catalogue_start_fresh');
        $('catalogue-broken').classList.add('hidden');
        if (started.moved_to) showToast(`손상된 카탈로그 파일을 옮겨 두었습니다: ${started.moved_to}`, { type: 'ok', duration: 8000 });
        resolve(started);
      } catch (e) {
        error.textContent = `새 카탈로그를 시작하지 못했습니다: ${e}`;
        error.classList.remove('hidden');
      }
    });
  });
}
