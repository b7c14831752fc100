import assert from 'node:assert/strict';
import { test } from 'node:test';
import { esc } from '../../web/workspace/helpers.js';
import { hasControlChars, localJoin, pathBaseName, pathParent, remoteJoin, shellEscape } from '../../web/workspace/paths.js';
import { compareVersions } from '../../web/workspace/version.js';
import { buildTabMarkup, terminalTabTitle } from '../../web/workspace/tab-title.js';

test('esc escapes all five characters, in an order that does not double-escape', () => {
  assert.equal(esc(`<a href="x">Tom & 'Jerry'</a>`), '&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;');
  assert.equal(esc('&lt;'), '&amp;lt;');
  assert.equal(esc(null), '');
  assert.equal(esc(undefined), '');
  assert.equal(esc(42), '42');
});

test('compareVersions compares numbers, not text', () => {
  const cases = [
    ['1.0', '1.0.0', 0],
    ['1.0.0.2', '1.0.0.1', 1],
    ['1.10', '1.9', 1],
    ['1.9', '1.10', -1],
    ['1.0.7.1', '1.0.7.1', 0],
    ['1.x.3', '1.0.2', 1], // "x" never decides; the third part does
    ['2', '1.99.99', 1],
  ];
  for (const [a, b, want] of cases) assert.equal(compareVersions(a, b), want, `${a} vs ${b}`);
});

test('path helpers', () => {
  assert.equal(pathBaseName('/home/user/file.txt'), 'file.txt');
  assert.equal(pathBaseName('/home/user/dir///'), 'dir');
  assert.equal(pathBaseName('C:\\Users\\a\\doc.pdf'), 'doc.pdf');
  assert.equal(remoteJoin('/', 'etc'), '/etc');
  assert.equal(remoteJoin('/home/user/', 'x'), '/home/user/x');
  assert.equal(localJoin('C:\\Users\\a', 'f.txt'), 'C:\\Users\\a\\f.txt');
  assert.equal(localJoin('/tmp/', 'f.txt'), '/tmp/f.txt');
  assert.equal(localJoin('', 'f.txt'), 'f.txt');
  assert.equal(shellEscape("it's here"), "'it'\\''s here'");
  const parents = [
    ['/home/user/file.txt', '/home/user'],
    ['/file.txt', '/'],
    ['/home/user/dir/', '/home/user'],
    ['C:\\Users\\a\\doc.pdf', 'C:\\Users\\a'],
    ['bare.txt', '.'],
  ];
  for (const [path, want] of parents) assert.equal(pathParent(path), want, path);
});

test('a path a terminal would read as keys: anything below 0x20 and DEL, nothing else', () => {
  for (const code of [0x00, 0x03, 0x09, 0x0a, 0x0d, 0x15, 0x1b, 0x1f, 0x7f]) {
    assert.equal(hasControlChars(`/srv/a${String.fromCharCode(code)}b`), true, `0x${code.toString(16)}`);
  }
  for (const path of ['/srv/plain', "/srv/it's $(here) `x` ; rm", '/srv/한글 폴더', '/srv/\u00a0nbsp', '/srv/tilde~ and space ']) {
    assert.equal(hasControlChars(path), false, path);
  }
});

test('terminal tab titles: login badge and session numbers', () => {
  const server = { name: 'web <01>' };
  const creds = { label: '', user: 'deploy' };
  assert.equal(terminalTabTitle(server, creds, false, 0), 'web &lt;01&gt;');
  assert.equal(terminalTabTitle(server, creds, false, 1), 'web &lt;01&gt; <span class="tab-session-num">#2</span>');
  assert.equal(terminalTabTitle(server, { label: 'admin', user: 'root' }, true, 2),
    'web &lt;01&gt; <span class="tab-user-badge">admin</span> <span class="tab-session-num">#3</span>');
  assert.equal(terminalTabTitle(server, creds, true, 0), 'web &lt;01&gt; <span class="tab-user-badge">deploy</span>');
  assert.match(buildTabMarkup('⌘', 'ssh', 'x'), /tab-prefix-icon">⌘<.*tab-prefix-text">ssh<.*tab-title">x<.*tab-close">✕</);
});
