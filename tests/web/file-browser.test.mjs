import assert from 'node:assert/strict';
import { test } from 'node:test';
import { deleteOneQuestion, deleteSelectionQuestion, selectedCount } from '../../web/files/browser-texts.js';
import { breadcrumbParts, formatDate, formatSize, parentPath } from '../../web/files/file-format.js';
import { createReleasedConnections } from '../../web/files/released-connections.js';

test('formatSize: bytes, then one decimal of KB, MB, GB', () => {
  const cases = [
    [0, '0 B'],
    [undefined, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 104858, '5.1 MB'],
    [1073741824, '1.0 GB'],
    [3 * 1073741824 * 1024, '3072.0 GB'],
  ];
  for (const [bytes, want] of cases) assert.equal(formatSize(bytes), want, String(bytes));
});

test('formatDate: local time with two-digit fields; unknown times show a dash', () => {
  const saved = process.env.TZ;
  process.env.TZ = 'Asia/Seoul';
  try {
    assert.equal(formatDate(Date.UTC(2024, 2, 7, 0, 5) / 1000), '2024-03-07 09:05');
    assert.equal(formatDate(Date.UTC(1999, 11, 31, 15, 0) / 1000), '2000-01-01 00:00');
    assert.equal(formatDate(0), '—');
    assert.equal(formatDate(undefined), '—');
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
});

test('breadcrumb parts and where each crumb leads', () => {
  const cases = [
    ['/', [['/', '/']]],
    ['/home/user', [['/', '/'], ['home', '/home'], ['user', '/home/user']]],
    ['/srv//data/', [['/', '/'], ['srv', '/srv'], ['data', '/srv/data']]],
    ['C:\\Users\\kim', [['C:', 'C:\\'], ['Users', 'C:\\Users'], ['kim', 'C:\\Users\\kim']]],
  ];
  for (const [path, want] of cases) {
    assert.deepEqual(breadcrumbParts(path).map((c) => [c.label, c.target]), want, path);
  }
});

test('the up button: none at the root, the root from a top folder', () => {
  assert.equal(parentPath('/'), null);
  assert.equal(parentPath('/etc'), '/');
  assert.equal(parentPath('/home/user'), '/home');
});

test('delete questions name the pane and warn about folders', () => {
  assert.equal(deleteOneQuestion('remote', '/a/b.txt', false), '[원격] "b.txt"을(를) 삭제하시겠습니까?');
  assert.equal(deleteOneQuestion('local', '/tmp/d', true), '[로컬] "d"을(를) 삭제하시겠습니까?\n폴더 내 모든 파일이 삭제됩니다.');
  const one = [{ name: 'x', path: '/x', is_dir: true }];
  assert.equal(deleteSelectionQuestion('remote', one), deleteOneQuestion('remote', '/x', true));
  const three = ['a', 'b', 'c'].map((n, i) => ({ name: n, path: `/${n}`, is_dir: i === 0 }));
  assert.equal(
    deleteSelectionQuestion('remote', three),
    '[원격] 선택한 3개 항목을 삭제하시겠습니까?\n선택한 폴더 내 모든 파일이 삭제됩니다.\n(a, b, c)',
  );
  const long = Array.from({ length: 12 }, (_, i) => ({ name: `file-${i}.log`, path: `/f${i}`, is_dir: false }));
  const names = long.map((e) => e.name).join(', ');
  assert.equal(deleteSelectionQuestion('local', long), `[로컬] 선택한 12개 항목을 삭제하시겠습니까?\n(${names.slice(0, 80)}...)`);
});

test('the selection count splits files and folders only when folders are among them', () => {
  assert.equal(selectedCount([{ is_dir: false }, { is_dir: false }]), '2개 선택');
  assert.equal(selectedCount([{ is_dir: false }, { is_dir: true }, { is_dir: true }]), '3개 선택 (파일 1, 폴더 2)');
});

test('events of connections let go of are claimed, per server, as many as were let go', () => {
  const released = createReleasedConnections();
  released.release(7);
  released.release(7);
  released.release(9);
  assert.equal(released.claim(7), true);
  assert.equal(released.claim(7), true);
  assert.equal(released.claim(7), false, 'a third event is the current connection\'s');
  assert.equal(released.claim(8), false);
  assert.equal(released.claim(9), true);
  assert.equal(released.claim(9), false);
});
