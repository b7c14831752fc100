// Window title, version and build-date texts.
import { invoke, setWindowTitle } from './bridge-client.js';
import { buildDateText, dashboardVersionText } from './version.js';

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
  const dashboardVersion = document.querySelector('.dashboard-version');
  if (dashboardVersion) dashboardVersion.textContent = dashboardVersionText(version);
  const aboutVersion = document.querySelector('.about-version');
  if (aboutVersion) aboutVersion.textContent = `Version ${version}`;
  const aboutDate = document.querySelector('.about-build-date');
  if (aboutDate) aboutDate.textContent = buildDateText(date);
  return version;
}
