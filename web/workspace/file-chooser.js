// Choosing a local file: the window's own file chooser on the desktop; in browser mode, where a
// page cannot learn a local path, the path is typed in.
import { chooseFileNatively, hasNativeFileChooser } from './bridge-client.js';
import { promptDialog } from './helpers.js';

// Resolves with the chosen path, or null when cancelled.
export async function chooseFile({ title, filters = [] }) {
  if (hasNativeFileChooser()) return chooseFileNatively({ title, filters, save: false });
  return (await promptDialog(`${title}\n파일 경로를 입력하세요.`, '/home/user/.ssh/id_ed25519')) || null;
}
