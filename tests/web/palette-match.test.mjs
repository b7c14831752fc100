import assert from 'node:assert/strict';
import { test } from 'node:test';
import { paletteKey, parseQuickConnect, rankEntries, scoreEntry, searchKey } from '../../web/workspace/palette-match.js';

const server = (name, host, user, group) => ({ name, key: searchKey(name, [host, user, `${user}@${host}`, group]) });
const catalogue = [
  server('web-prod-01', '10.0.0.11', 'deploy', '운영'),
  server('db-main', '10.0.0.20', 'postgres', '운영'),
  server('운영 서버', 'ops.example.com', 'admin', '본사'),
  server('개발 서버', 'dev.example.com', 'admin', '개발'),
  server('backupHost', '192.168.1.5', 'root', null),
];
const names = (query) => rankEntries(catalogue, query, 10).map((e) => e.name);

test('what a typed text finds, best first', () => {
  const cases = [
    ['web', ['web-prod-01']],
    ['prod', ['web-prod-01']],
    ['WEB-PROD', ['web-prod-01']],
    ['wp', ['web-prod-01']], // initials of the words
    ['bh', ['backupHost']], // a capital letter starts a word
    ['10.0.0.2', ['db-main']], // the address
    ['postgres', ['db-main']], // the user
    ['root@192', ['backupHost']], // user@host
    ['서버', ['운영 서버', '개발 서버']],
    ['ㅇㅇ', ['운영 서버', 'web-prod-01', 'db-main']], // initial consonants: the name, then the group
    ['ㄱㅂ ㅅ', ['개발 서버']],
    ['운여', ['운영 서버', 'web-prod-01', 'db-main']], // the last syllable still being composed
    ['운영', ['운영 서버', 'web-prod-01', 'db-main']], // the name first, then the group
    ['admin dev', ['개발 서버']], // every word must fit
    ['zzz', []],
    ['운엿', []], // a different final consonant
    ['여버', []], // only the last syllable may still change
  ];
  for (const [query, expected] of cases) assert.deepEqual(names(query), expected, query);
});

test('an exact name beats a prefix, a prefix beats a word inside, that beats a substring', () => {
  const key = searchKey('api-gateway', []);
  assert.ok(scoreEntry(key, 'api-gateway') > scoreEntry(key, 'api'));
  assert.ok(scoreEntry(key, 'api') > scoreEntry(key, 'gate'));
  assert.ok(scoreEntry(key, 'gate') > scoreEntry(key, 'ateway'));
  assert.equal(scoreEntry(key, ''), 1);
});

test('quick connect takes user@host[:port] and nothing that could become an option', () => {
  const cases = [
    ['me@example.com', { user: 'me', host: 'example.com', port: 22 }],
    [' me@10.1.2.3:2222 ', { user: 'me', host: '10.1.2.3', port: 2222 }],
    ['me@[fe80::1]:2200', { user: 'me', host: 'fe80::1', port: 2200 }],
    ['example.com', null],
    ['me@', null],
    ['me@host:0', null],
    ['me@host:65536', null],
    ['-oProxyCommand=x@host', null],
    ['me@-oProxyCommand=x', null],
    ['me@host name', null],
    ['me@ho\u0007st', null],
    ['a@b@c', null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseQuickConnect(text), expected, text);
});

test('Ctrl+K opens the box, but in a terminal it stays the shell\'s key and Ctrl+Shift+K opens it', () => {
  const key = (mods, code = 'KeyK') => ({
    code, ctrlKey: mods.includes('ctrl'), shiftKey: mods.includes('shift'), altKey: mods.includes('alt'), metaKey: mods.includes('meta'),
  });
  const cases = [
    // [event, apple, in a terminal, opens]
    [key('ctrl'), false, false, true],
    [key('ctrl'), false, true, false],
    [key('ctrl shift'), false, true, true],
    [key('ctrl alt'), false, false, false],
    [key('ctrl', 'KeyJ'), false, false, false],
    [key('meta'), false, false, false],
    [key('meta'), true, true, true],
    [key('ctrl'), true, false, false],
  ];
  for (const [e, apple, inTerminal, opens] of cases) assert.equal(paletteKey(e, apple, inTerminal), opens, JSON.stringify([e, apple, inTerminal]));
});
