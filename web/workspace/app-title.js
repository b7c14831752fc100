// Window title, version and build-date texts, and the update notice.
import { invoke, setWindowTitle } from './bridge-client.js';
import { buildDateText, compareVersions, dashboardVersionText } from './version.js';

export async function checkForUpdate(version) {
  try {
    const ver = JSON.parse(await invoke('fetch_remote_version'))?.ver;
    if (typeof ver !== 'string' || compareVersions(ver, version) !== 1) return;
    const badge = document.getElementById('dashboard-update-badge');
    badge.textContent = `새 버전 ${ver} 이용가능합니다. 관리자에게 문의하세요.`;
    badge.classList.remove('hidden');
  } catch {
    // no notice: offline, no address configured, or not a version document
  }
}

export async function initAppTitle() {
  let version = '1.0.0.1';
  let date = 'unknown';
  try {
    version = await invoke('app_build_version');
  } catch (e) {
    console.warn('version unknown:', e);
  }
  try {
    date = await invoke('app_build_date');
  } catch (e) {
    console.warn('build date unknown:', e);
  }
  await setWindowTitle(`Tidecrest ${version}`);
  document.querySelector('.dashboard-version').textContent = dashboardVersionText(version);
  document.querySelector('.about-version').textContent = `Version ${version}`;
  document.querySelector('.about-build-date').textContent = buildDateText(date);
  checkForUpdate(version);
  return version;
}
