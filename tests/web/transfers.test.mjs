import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  clampPct,
  collectLocalUploadPlan,
  collectRemoteDownloadPlan,
  createPendingTransfers,
  dropFolder,
  runQueued,
} from '../../web/files/transfer-plan.js';
import { overwriteQuestion } from '../../web/files/transfer-texts.js';

test('a row dropped on a folder row lands in the pane directory joined with its label', () => {
  const cases = [
    ['/', 'etc', '/etc'],
    ['/home/user', 'docs', '/home/user/docs'],
    ['/home/user/', 'docs', '/home/user/docs'],
    ['C:\\Users\\kim', 'Desktop', 'C:\\Users\\kim\\Desktop'],
    ['C:\\', 'Temp', 'C:\\Temp'],
    ['/srv/a b', '새 폴더', '/srv/a b/새 폴더'],
  ];
  for (const [dir, label, expected] of cases) assert.equal(dropFolder(dir, label), expected, `${dir} + ${label}`);
});

test('transfers finishing out of order each settle their own waiter, unknown numbers are ignored', async () => {
  const downloads = createPendingTransfers('다운로드 실패');
  const first = downloads.begin();
  const second = downloads.begin();
  assert.deepEqual([first.number, second.number], [1, 2]);
  const outcomes = [];
  const firstDone = first.settled.then(() => outcomes.push('first ok'), (e) => outcomes.push(`first: ${e}`));
  const secondDone = second.settled.then(() => outcomes.push('second ok'), (e) => outcomes.push(`second: ${e}`));

  assert.equal(downloads.settle(2, false, ''), true);
  await secondDone;
  assert.deepEqual(outcomes, ['second: 다운로드 실패'], 'only the second is settled, with the bare text');
  assert.equal(downloads.settle(7, true, null), false);
  assert.equal(downloads.settle(2, true, null), false, 'a number settles once');
  assert.equal(downloads.settle(1, true, null), true);
  await firstDone;
  assert.deepEqual(outcomes, ['second: 다운로드 실패', 'first ok']);
  assert.equal(downloads.pending.size, 0);
});

test('a queued transfer waits for its event; a refused command leaves no waiter behind', async () => {
  const uploads = createPendingTransfers('업로드 실패');
  // The finished event may come before the command's reply: the waiter exists from the start.
  const done = runQueued(uploads, async (n) => uploads.settle(n, false, 'SFTP(3) Permission denied'));
  await assert.rejects(done, (e) => e === 'SFTP(3) Permission denied');

  await assert.rejects(
    runQueued(uploads, async () => {
      throw 'SFTP 연결이 없습니다';
    }),
    (e) => e === 'SFTP 연결이 없습니다',
  );
  assert.equal(uploads.pending.size, 0);
  const next = uploads.begin();
  assert.equal(next.number, 3, 'numbers keep growing across outcomes');
});

test('progress values are clamped to 1-99, anything unreadable counts as 1', () => {
  const cases = [[0, 1], [1, 1], [42, 42], [99, 99], [100, 99], [250, 99], [-5, 1], ['37', 1], [null, 1], [undefined, 1], ['x', 1], [NaN, 1], [true, 1]];
  for (const [value, expected] of cases) assert.equal(clampPct(value), expected, String(value));
});

// A local tree as the local listing gives it: dot-files are not listed.
const localTree = {
  '/l/proj': [
    { name: 'a.txt', path: '/l/proj/a.txt', is_dir: false },
    { name: 'src', path: '/l/proj/src', is_dir: true },
    { name: 'z', path: '/l/proj/z', is_dir: true },
  ],
  '/l/proj/src': [{ name: 'main.c', path: '/l/proj/src/main.c', is_dir: false }],
  '/l/proj/z': [],
};

test('an upload plan lists every folder before its contents', async () => {
  const plan = await collectLocalUploadPlan({ name: 'proj', path: '/l/proj', is_dir: true }, '/', async (p) => localTree[p]);
  assert.deepEqual(plan.dirs, [
    { remotePath: '/proj', name: 'proj' },
    { remotePath: '/proj/src', name: 'src' },
    { remotePath: '/proj/z', name: 'z' },
  ]);
  assert.deepEqual(plan.files, [
    { localPath: '/l/proj/a.txt', remotePath: '/proj/a.txt', name: 'a.txt' },
    { localPath: '/l/proj/src/main.c', remotePath: '/proj/src/main.c', name: 'main.c' },
  ]);
  const single = await collectLocalUploadPlan({ name: 'b.bin', path: '/x/b.bin', is_dir: false }, '/home/u', null);
  assert.deepEqual(single, { dirs: [], files: [{ localPath: '/x/b.bin', remotePath: '/home/u/b.bin', name: 'b.bin' }] });
});

test('a download plan keeps hidden remote files and refuses names that leave the target folder', async () => {
  const remote = {
    '/srv/site': [
      { name: '.env', path: '/srv/site/.env', is_dir: false },
      { name: 'img', path: '/srv/site/img', is_dir: true },
    ],
    '/srv/site/img': [{ name: 'a.png', path: '/srv/site/img/a.png', is_dir: false }],
  };
  const plan = await collectRemoteDownloadPlan({ name: 'site', path: '/srv/site', is_dir: true }, '/tmp/dl', async (p) => remote[p]);
  assert.deepEqual(plan.dirs.map((d) => d.localPath), ['/tmp/dl/site', '/tmp/dl/site/img']);
  assert.deepEqual(plan.files.map((f) => f.localPath), ['/tmp/dl/site/.env', '/tmp/dl/site/img/a.png']);

  for (const name of ['..', '.', '', '../../.bashrc', '/etc/passwd', 'a/b']) {
    const hostile = async () => [{ name, path: `/srv/x/${name}`, is_dir: false }];
    await assert.rejects(
      collectRemoteDownloadPlan({ name: 'x', path: '/srv/x', is_dir: true }, '/tmp/dl', hostile),
      /허용되지 않는 파일 이름/,
      JSON.stringify(name),
    );
  }
});

test('the overwrite question names one item, or counts several', () => {
  assert.equal(overwriteQuestion([]), null);
  assert.equal(overwriteQuestion(['a.txt']), '"a.txt" 항목이 이미 존재합니다. 병합/덮어쓰시겠습니까?');
  assert.equal(
    overwriteQuestion(['a', 'b']),
    '2개 항목이 이미 존재합니다 (a, b). 모두 병합/덮어쓰시겠습니까?',
  );
});
