// Every text the transfer interface shows, in one place.

export const T = {
  preparing: '전송 준비 중...',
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
};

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

// The question asked before sending items whose names are already in the remote listing, or null.
export function overwriteQuestion(names) {
  if (names.length === 0) return null;
  if (names.length === 1) return `"${names[0]}" 항목이 이미 존재합니다. 병합/덮어쓰시겠습니까?`;
  return `${names.length}개 항목이 이미 존재합니다 (${names.join(', ')}). 모두 병합/덮어쓰시겠습니까?`;
}
