// Every text the transfer interface shows, in one place.

export const T = {
  uploadPreparing: '업로드 준비 중...',
  downloadPreparing: '다운로드 준비 중...',
  pickUpload: '업로드할 항목을 선택하세요.',
  pickDownload: '다운로드할 항목을 선택하세요.',
  uploadFailedBare: '업로드 실패',
  downloadFailedBare: '다운로드 실패',
  chooseUploadTitle: '업로드할 파일 선택',
  proceed: '진행',
  downloadDone: '다운로드 완료',
  openFolder: '폴더 열기',
  noticePreparing: '준비 중...',
  cancelled: '전송을 취소했습니다',
  connectionGone: '연결이 끊어져 전송하지 못했습니다',
  overwrite: '덮어쓰기',
  skip: '건너뛰기',
  renameCopy: '이름 바꾸기',
  applyToAll: '모두 적용',
  panelTitle: '전송',
  cancelAll: '모두 취소',
  closePanel: '닫기',
  cancel: '취소',
  retry: '다시 시도',
  upArrow: '↑',
  downArrow: '↓',
  cancelAndClose: '취소하고 닫기',
};

// The states of one file in the transfers panel.
export const STATE_TEXT = {
  waiting: '대기',
  running: '전송 중',
  done: '완료',
  cancelled: '취소됨',
};
export const failedState = (reason) => (reason ? `실패: ${reason}` : '실패');

// Entries a recursive transfer leaves out, by the reason the plan gives.
export const SKIP_REASON = {
  folderLink: '폴더 링크',
  special: '특수 파일',
};
export const skippedEntry = (name, reason) => `건너뜀: ${name} (${SKIP_REASON[reason]})`;

export const overwriteAsk = (name) => `"${name}" 파일이 이미 있습니다.`;
export const closeWithTransfers = (n) => `전송 중인 파일이 ${n}개 있습니다. 취소하고 닫을까요?`;

// Speed and time left as the panel shows them.
export function formatRate(bytesPerSecond) {
  if (!Number.isFinite(bytesPerSecond) || bytesPerSecond < 0) return '';
  const units = ['B/s', 'KB/s', 'MB/s', 'GB/s'];
  let value = bytesPerSecond;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return unit === 0 ? `${Math.round(value)} ${units[0]}` : `${value.toFixed(1)} ${units[unit]}`;
}

export function formatTimeLeft(seconds) {
  if (seconds == null) return '';
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  if (h > 0) return `${h}시간 ${m}분 남음`;
  if (m > 0) return `${m}분 ${s}초 남음`;
  return `${s}초 남음`;
}

export const uploadFailed = (error) => `업로드 실패: ${error}`;
export const downloadFailed = (error) => `다운로드 실패: ${error}`;
export const makingFolder = (name) => `폴더 생성 중: ${name}`;
export const uploadingFile = (i, n, name) => `업로드 중... (${i}/${n})  ${name}`;
export const downloadingFile = (i, n, name) => `다운로드 중... (${i}/${n})  ${name}`;
export const uploadedCount = (n) => `${n}개 항목 업로드 완료`;
export const downloadedCount = (n) => `${n}개 항목 다운로드 완료`;
export const downloadingOne = (name) => `다운로드 중: ${name}`;
export const downloadedOne = (name) => `다운로드 완료: ${name}`;
export const itemCount = (n) => `${n}개 항목`;
export const uploadDoneTo = (dir) => `완료 → ${dir}`;
// A name the server sent that would point outside the folder it is downloaded into.
export const unsafeRemoteName = (name) => `허용되지 않는 파일 이름: ${JSON.stringify(name)}`;
