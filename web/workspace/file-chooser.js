// Choosing a local file: the window's own file chooser on the desktop; in browser mode, where a
// page cannot learn a local path, the path is typed in.
import { chooseFileNatively, hasNativeFileChooser } from './bridge-client.js';
import { promptDialog } from './helpers.js';

// Resolves with the chosen path, or null when cancelled.
export async function chooseFile({ title, filters = [], example = '/home/user/.ssh/id_ed25519' }) {
  if (hasNativeFileChooser()) return chooseFileNatively({ title, filters, save: false });
  return (await promptDialog(`${title}\n파일 경로를 입력하세요.`, example)) || null;
}

// Choosing where to write a file, proposing `defaultName`; resolves with the path, or null.
export async function chooseSaveFile({ title, defaultName, filters = [] }) {
  if (hasNativeFileChooser()) return chooseFileNatively({ title, defaultName, filters, save: true });
  return (await promptDialog(`${title}\n저장할 파일 경로를 입력하세요.`, `/home/user/${defaultName}`)) || null;
}

// Choosing files to read, several at once on the desktop; resolves with their paths, or null.
// A browser page gets one typed path.
export async function chooseFiles({ title }) {
  if (hasNativeFileChooser()) {
    const chosen = await chooseFileNatively({ title, save: false, multiple: true });
    return Array.isArray(chosen) ? chosen : chosen ? [chosen] : null;
  }
  const path = await promptDialog(`${title}\n파일 경로를 입력하세요.`, '/home/user/file.txt');
  return path ? [path] : null;
}
