// Every text the file browser shows, in one place.

export const T = {
  connecting: '연결 중...',
  loading: '로딩 중...',
  empty: '비어 있습니다.',
  connectionLost: 'SFTP 연결이 끊어졌습니다.',
  deadLink: '서버와의 연결이 끊어졌습니다. 서버가 응답하지 않습니다.',
  linkMark: '링크',
  pathCopied: '경로가 복사되었습니다.',
  newFolderName: '새폴더',
  clearSelection: '선택 해제',
  copyPath: '경로 복사',
  rename: '이름 변경',
  openTerminal: '터미널 접속',
  download: '다운로드',
  upload: '원격 업로드',
  remove: '삭제',
  newFolderItem: '📁 폴더 생성',
};

export const connectFailed = (error) => `연결 실패: ${error}`;
export const accessDenied = (path) => `접근 거부: ${path}`;
export const listFailed = (error) => `오류: ${error}`;
export const listedStatus = (path, count) => `${path}  (${count}개 항목)`;
export const mkdirFailed = (error) => `폴더 생성 실패: ${error}`;
export const renameFailed = (error) => `이름 변경 실패: ${error}`;
export const deleteFailed = (error) => `삭제 실패: ${error}`;
export const deletingOne = (name) => `삭제 중: ${name}`;
export const deleteOfFailed = (name, error) => `삭제 실패 (${name}): ${error}`;
export const copyFailed = (error) => `경로 복사 실패: ${error}`;
// Control characters are shown escaped: the toast must not carry them either.
export const controlCharPath = (path) => `제어 문자가 들어 있는 경로는 터미널에 입력할 수 없습니다: ${JSON.stringify(path)}`;

export function selectedCount(entries) {
  const dirs = entries.filter((e) => e.is_dir).length;
  const text = `${entries.length}개 선택`;
  return dirs ? `${text} (파일 ${entries.length - dirs}, 폴더 ${dirs})` : text;
}
export const bulkUploadLabel = (n) => `→ 원격 업로드 (${n}개)`;
export const bulkDownloadLabel = (n) => `↓ 다운로드 (${n}개)`;
export const bulkDeleteLabel = (n) => `✕ 삭제 (${n}개)`;

const PANE_PREFIX = { remote: '[원격]', local: '[로컬]' };
const NAME_LIST_MAX = 80;

const lastSegment = (path) => String(path).slice(String(path).lastIndexOf('/') + 1);

// The question before deleting one entry of a pane.
export function deleteOneQuestion(pane, path, isDir) {
  const text = `${PANE_PREFIX[pane]} "${lastSegment(path)}"을(를) 삭제하시겠습니까?`;
  return isDir ? `${text}\n폴더 내 모든 파일이 삭제됩니다.` : text;
}

// The question before deleting a pane's selection (`entries`, FileEntry records).
export function deleteSelectionQuestion(pane, entries) {
  if (entries.length === 1) return deleteOneQuestion(pane, entries[0].path, entries[0].is_dir);
  let text = `${PANE_PREFIX[pane]} 선택한 ${entries.length}개 항목을 삭제하시겠습니까?`;
  if (entries.some((e) => e.is_dir)) text += '\n선택한 폴더 내 모든 파일이 삭제됩니다.';
  const names = entries.map((e) => e.name).join(', ');
  const shown = names.length > NAME_LIST_MAX ? `${names.slice(0, NAME_LIST_MAX)}...` : names;
  return `${text}\n(${shown})`;
}
