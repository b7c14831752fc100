// Reading a backup file, free of the DOM and of the store. The entries themselves are checked by
// the store's restore, by the rules every saved server passes.

export const BACKUP_TEXTS = {
  notJson: '유효하지 않은 JSON 파일입니다.',
  badFormat: '백업 파일 형식이 올바르지 않습니다.',
  noPassphrase: '백업 암호를 입력하거나 "암호 없이 저장"을 선택하세요.',
  passphraseMismatch: '두 백업 암호가 서로 다릅니다.',
  askPassphrase: '이 백업 파일은 암호화되어 있습니다. 백업 암호:',
};

// The backup document of the page's lists: version 1, groups, servers and port forwards as loaded
// (forwards name their server by its id in the same document). A sealed backup holds this text,
// encrypted.
export const backupJson = (groups, servers, forwards = []) =>
  JSON.stringify({ version: 1, groups, servers, forwards }, null, 2);

// "tidecrest-backup-YYYY-MM-DD.json", the date in UTC.
export const backupFileName = (date = new Date()) => `tidecrest-backup-${date.toISOString().slice(0, 10)}.json`;

// The passphrase fields of the backup page: {error} when the file cannot be sealed as asked.
export function checkPassphrase({ plain, passphrase, confirmation }) {
  if (plain) return {};
  if (!passphrase) return { error: BACKUP_TEXTS.noPassphrase };
  if (passphrase !== confirmation) return { error: BACKUP_TEXTS.passphraseMismatch };
  return {};
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(BACKUP_TEXTS.notJson);
  }
}

// Whether the file's text is a sealed backup, to be opened with its passphrase first.
export function isSealedBackup(text) {
  const data = parseJson(text);
  return Boolean(data) && typeof data === 'object' && data.format === 'tidecrest-backup';
}

// The document's groups, servers and forwards (undefined in a backup made before forwards were
// kept); throws an Error with the page's text when the document is no backup. Other keys,
// `version` included, are ignored.
export function parseBackup(text) {
  const data = parseJson(text);
  if (!data || !Array.isArray(data.groups) || !Array.isArray(data.servers)) throw new Error(BACKUP_TEXTS.badFormat);
  if (data.forwards !== undefined && !Array.isArray(data.forwards)) throw new Error(BACKUP_TEXTS.badFormat);
  return { groups: data.groups, servers: data.servers, forwards: data.forwards };
}
