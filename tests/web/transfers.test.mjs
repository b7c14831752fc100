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
import { createConflictPolicy, firstFreeName, numberedName } from '../../web/files/transfer-names.js';
import { createRateMeter, secondsLeft } from '../../web/files/transfer-rate.js';
import { formatRate, formatTimeLeft } from '../../web/files/transfer-texts.js';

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
    { remotePath: '/proj', name: 'proj', folder: '/' },
    { remotePath: '/proj/src', name: 'src', folder: '/proj' },
    { remotePath: '/proj/z', name: 'z', folder: '/proj' },
  ]);
  assert.deepEqual(plan.files, [
    { localPath: '/l/proj/a.txt', remotePath: '/proj/a.txt', name: 'a.txt', folder: '/proj', size: null },
    { localPath: '/l/proj/src/main.c', remotePath: '/proj/src/main.c', name: 'main.c', folder: '/proj/src', size: null },
  ]);
  const single = await collectLocalUploadPlan({ name: 'b.bin', path: '/x/b.bin', is_dir: false, size: 12 }, '/home/u', null);
  assert.deepEqual(single, {
    dirs: [],
    files: [{ localPath: '/x/b.bin', remotePath: '/home/u/b.bin', name: 'b.bin', folder: '/home/u', size: 12 }],
    skipped: [],
  });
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

// A tree with links and special files, as both listings describe them: a link's is_dir is its
// target's.
const linkyTree = {
  '/t/site': [
    { name: 'index.html', path: '/t/site/index.html', is_dir: false, is_link: false, is_special: false },
    { name: 'up', path: '/t/site/up', is_dir: true, is_link: true, is_special: false },
    { name: 'latest.log', path: '/t/site/latest.log', is_dir: false, is_link: true, is_special: false },
    { name: 'fifo', path: '/t/site/fifo', is_dir: false, is_link: false, is_special: true },
    { name: 'dangling', path: '/t/site/dangling', is_dir: false, is_link: true, is_special: true },
    { name: 'real', path: '/t/site/real', is_dir: true, is_link: false, is_special: false },
  ],
  '/t/site/real': [{ name: 'sock', path: '/t/site/real/sock', is_dir: false, is_link: false, is_special: true }],
  '/t/site/up': [{ name: 'never.txt', path: '/t/site/up/never.txt', is_dir: false }],
};

test('recursive plans do not follow folder links and leave special files out, each skip listed', async () => {
  const listed = [];
  const list = async (p) => {
    listed.push(p);
    return linkyTree[p];
  };
  const root = { name: 'site', path: '/t/site', is_dir: true };
  const expectedSkips = [
    { name: 'up', path: '/t/site/up', reason: 'folderLink' },
    { name: 'fifo', path: '/t/site/fifo', reason: 'special' },
    { name: 'dangling', path: '/t/site/dangling', reason: 'special' },
    { name: 'sock', path: '/t/site/real/sock', reason: 'special' },
  ];
  const down = await collectRemoteDownloadPlan(root, '/dl', list);
  assert.deepEqual(down.files.map((f) => f.localPath), ['/dl/site/index.html', '/dl/site/latest.log'], 'a link to a file is sent as a file');
  assert.deepEqual(down.dirs.map((d) => d.localPath), ['/dl/site', '/dl/site/real']);
  assert.deepEqual(down.skipped, expectedSkips);
  assert.ok(!listed.includes('/t/site/up'), 'the folder link is never listed');

  listed.length = 0;
  const up = await collectLocalUploadPlan(root, '/srv', list);
  assert.deepEqual(up.files.map((f) => f.remotePath), ['/srv/site/index.html', '/srv/site/latest.log']);
  assert.deepEqual(up.skipped, expectedSkips);
  assert.ok(!listed.includes('/t/site/up'));

  // A folder link picked on its own is not followed either.
  const alone = await collectRemoteDownloadPlan(linkyTree['/t/site'][1], '/dl', list);
  assert.deepEqual(alone, { dirs: [], files: [], skipped: [expectedSkips[0]] });
});

test('a kept copy is numbered before the extension; names without one or dot-files at the end', async () => {
  const cases = [
    ['report.pdf', 1, 'report (1).pdf'],
    ['report.pdf', 12, 'report (12).pdf'],
    ['archive.tar.gz', 1, 'archive.tar (1).gz'],
    ['README', 2, 'README (2)'],
    ['.env', 1, '.env (1)'],
    ['..hidden', 1, '..hidden (1)'],
    ['.env.local', 1, '.env (1).local'],
    ['trailing.', 1, 'trailing. (1)'],
    ['보고서 최종.hwp', 3, '보고서 최종 (3).hwp'],
  ];
  for (const [name, n, expected] of cases) assert.equal(numberedName(name, n), expected, `${name} ${n}`);

  const taken = new Set(['report.pdf', 'report (1).pdf', 'report (2).pdf', 'report (4).pdf']);
  assert.equal(await firstFreeName('report.pdf', (n) => taken.has(n)), 'report (3).pdf', 'the first free number, not one past the highest');
  assert.equal(await firstFreeName('notes', async (n) => n === 'notes (1)'), 'notes (2)');
});

test('a batch asks once per taken name, and an answer for all holds for the rest', async () => {
  const folder = new Set(['a.txt', 'b.txt', 'a (1).txt', 'c.txt', 'd.txt']);
  const isTaken = (n) => folder.has(n);
  const run = async (answers, names) => {
    const asked = [];
    const policy = createConflictPolicy(async (name) => {
      asked.push(name);
      return answers.shift();
    });
    const out = [];
    for (const name of names) out.push(await policy.decide(name, isTaken));
    return { asked, out };
  };
  const names = ['new.txt', 'a.txt', 'b.txt', 'c.txt', 'd.txt'];
  // A free name is never asked about.
  let r = await run([{ choice: 'overwrite' }, { choice: 'skip' }, { choice: 'rename', all: true }], names);
  assert.deepEqual(r.asked, ['a.txt', 'b.txt', 'c.txt']);
  assert.deepEqual(r.out, ['new.txt', 'a.txt', null, 'c (1).txt', 'd (1).txt']);
  // A dismissed question keeps the old file.
  r = await run([null, { choice: 'skip', all: true }], names);
  assert.deepEqual(r.asked, ['a.txt', 'b.txt']);
  assert.deepEqual(r.out, ['new.txt', null, null, null, null]);
  r = await run([{ choice: 'rename' }, { choice: 'overwrite', all: true }], names);
  assert.deepEqual(r.out, ['new.txt', 'a (2).txt', 'b.txt', 'c.txt', 'd.txt']);
});

test('speed is averaged over the recent samples and time left follows from it', () => {
  const meter = createRateMeter(3000);
  assert.equal(meter.rate(), null, 'no speed from nothing');
  meter.add(0, 1000);
  assert.equal(meter.rate(), null, 'nor from one sample');
  meter.add(1024 * 1024, 2000);
  assert.equal(meter.rate(), 1024 * 1024);
  meter.add(3 * 1024 * 1024, 3000);
  assert.equal(meter.rate(), 1.5 * 1024 * 1024, 'over both seconds');
  // Samples older than the window drop out: the pace of the last seconds counts.
  meter.add(3 * 1024 * 1024, 5000);
  meter.add(3 * 1024 * 1024, 7000);
  assert.equal(meter.rate(), 0, 'a stall shows as no speed');
  // Same time twice, then a count that goes back (sent anew): no speed until two new samples.
  const again = createRateMeter();
  again.add(500, 10);
  again.add(900, 10);
  assert.equal(again.rate(), null);
  again.add(100, 20);
  assert.equal(again.rate(), null);
  again.add(600, 520);
  assert.equal(again.rate(), 1000);

  const cases = [
    [0, 1000, 100, 10],
    [950, 1000, 100, 1],
    [999, 1000, 1000, 1],
    [1000, 1000, 100, 0],
    [0, 1000, 0, null],
    [0, 1000, null, null],
    [0, undefined, 100, null],
  ];
  for (const [done, total, rate, expected] of cases) assert.equal(secondsLeft(done, total, rate), expected, `${done}/${total} at ${rate}`);
});

test('the drawer writes speed in binary units and time left in hours, minutes and seconds', () => {
  const rates = [
    [0, '0 B/s'],
    [512, '512 B/s'],
    [1536, '1.5 KB/s'],
    [12.5 * 1024 * 1024, '12.5 MB/s'],
    [3 * 1024 ** 3, '3.0 GB/s'],
    [5000 * 1024 ** 3, '5000.0 GB/s'],
    [null, ''],
    [-1, ''],
  ];
  for (const [rate, want] of rates) assert.equal(formatRate(rate), want, String(rate));
  const lefts = [
    [0, '0초 남음'],
    [59, '59초 남음'],
    [60, '1분 0초 남음'],
    [3599, '59분 59초 남음'],
    [3600, '1시간 0분 남음'],
    [90061, '25시간 1분 남음'],
    [null, ''],
  ];
  for (const [seconds, want] of lefts) assert.equal(formatTimeLeft(seconds), want, String(seconds));
});
