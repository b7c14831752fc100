// What the quick-connect box makes of what is typed. Finding things by a few letters: substrings
// of any field, the initials of a name's words, and for Hangul the initial consonants of its
// syllables ("ㅇㅇ" finds "운영"), with the syllable still being composed matching every syllable
// it may become ("운여" finds "운영"); a login typed as user@host:port; the key that opens the box.

const HANGUL_FIRST = 0xac00;
const HANGUL_LAST = 0xd7a3;
const SYLLABLES_PER_INITIAL = 588;
const FINALS_PER_MEDIAL = 28;
// The initial consonants in syllable order, as the compatibility letters a keyboard types.
const INITIALS = 'ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ';

const isSyllable = (code) => code >= HANGUL_FIRST && code <= HANGUL_LAST;
const isInitialLetter = (ch) => INITIALS.includes(ch);

// The initial consonant of a syllable, or the character itself.
function initialOf(ch) {
  const code = ch.codePointAt(0);
  if (!isSyllable(code)) return ch;
  return INITIALS[Math.floor((code - HANGUL_FIRST) / SYLLABLES_PER_INITIAL)];
}

// Whether the typed character `q` stands for the character `t` of a name. `last` marks the
// typed text's last character, which an input method may still be composing.
function charMatches(q, t, last) {
  if (q === t) return true;
  if (isInitialLetter(q)) return initialOf(t) === q;
  if (!last) return false;
  const qc = q.codePointAt(0);
  const tc = t.codePointAt(0);
  // A syllable without a final consonant yet: the same initial and vowel with any final.
  return isSyllable(qc) && isSyllable(tc) && (qc - HANGUL_FIRST) % FINALS_PER_MEDIAL === 0 &&
    tc - ((tc - HANGUL_FIRST) % FINALS_PER_MEDIAL) === qc;
}

// Where `query` first occurs in `text` under charMatches, or -1. Both are lower-case already.
// Plain searching does unless the query holds initial consonants or ends on a syllable that may
// still take a final consonant.
export function findIn(text, query) {
  if (!query) return 0;
  const q = [...query];
  if (q.some(isInitialLetter)) return findJamoAware(text, q);
  const last = q[q.length - 1];
  const lastCode = last.codePointAt(0);
  if (!isSyllable(lastCode) || (lastCode - HANGUL_FIRST) % FINALS_PER_MEDIAL !== 0) return text.indexOf(query);
  const head = query.slice(0, query.length - last.length);
  for (let at = text.indexOf(head); at >= 0; at = text.indexOf(head, at + 1)) {
    const next = text.codePointAt(at + head.length);
    if (next !== undefined && charMatches(last, String.fromCodePoint(next), true)) return at;
  }
  return -1;
}

function findJamoAware(text, q) {
  const t = [...text];
  for (let start = 0; start + q.length <= t.length; start++) {
    let i = 0;
    while (i < q.length && charMatches(q[i], t[start + i], i === q.length - 1)) i++;
    if (i === q.length) return start;
  }
  return -1;
}

// Word starts: after a separator, at a change from small to capital letters, and between
// letters and digits.
function wordStartOffsets(text) {
  const out = [];
  const re = /(^|[^\p{L}\p{N}])[\p{L}\p{N}]|[a-z][A-Z]|[A-Za-z]\d|\d[A-Za-z]/gu;
  for (const m of text.matchAll(re)) out.push(m.index + m[0].length - 1);
  return out;
}

// The first letters of a name's words, lower-case ("web-prod-01" gives "wp0"), and its Hangul
// syllables' initial consonants ("운영 서버" gives "ㅇㅇㅅㅂ").
export function initialsOf(text, starts = wordStartOffsets(text)) {
  let hangul = '';
  for (const ch of text) if (isSyllable(ch.codePointAt(0))) hangul += initialOf(ch);
  return { letters: starts.map((i) => text[i].toLowerCase()).join(''), hangul };
}

// What matching needs of one entry, worked out once per catalogue: its title and the other
// fields it is found by, lower-case, and its title's initials.
export function searchKey(title, fields = []) {
  const starts = wordStartOffsets(title);
  return {
    title: title.toLowerCase(),
    wordStarts: new Set(starts),
    initials: initialsOf(title, starts),
    fields: fields.filter(Boolean).map((f) => String(f).toLowerCase()),
  };
}

// How well one typed word fits an entry: 0 when it does not.
function termScore(key, term) {
  if (key.title === term) return 100;
  const at = findIn(key.title, term);
  if (at === 0) return 90;
  if (at > 0) return key.wordStarts.has(at) ? 80 : 70;
  if (term.length > 1 && key.initials.letters.includes(term)) return 60;
  if ([...term].every(isInitialLetter) && key.initials.hangul.includes(term)) return 60;
  let best = 0;
  key.fields.forEach((field, i) => {
    const found = findIn(field, term);
    if (found < 0) return;
    // Fields come in order of weight: the first (the address) counts most.
    const score = (found === 0 ? 55 : 50) - Math.min(i, 4) * 5;
    if (score > best) best = score;
  });
  return best;
}

const termsOf = (query) => query.toLowerCase().split(/\s+/).filter(Boolean);

// The score of an entry for the whole typed text: every word must fit somewhere; 0 otherwise.
export function scoreEntry(key, query, terms = termsOf(query)) {
  if (terms.length === 0) return 1;
  let total = 0;
  for (const term of terms) {
    const s = termScore(key, term);
    if (s === 0) return 0;
    total += s;
  }
  return total;
}

// The best `limit` entries for the typed text, best first; entries that score the same keep
// their given order. Each entry carries its `key` (from searchKey), or a `keyOf()` that makes it
// when first needed. Nothing typed: the first `limit` as they come.
export function rankEntries(entries, query, limit) {
  const terms = termsOf(query);
  if (terms.length === 0) return entries.slice(0, limit);
  const scored = [];
  for (let i = 0; i < entries.length; i++) {
    const entry = entries[i];
    const score = scoreEntry(entry.key ?? (entry.key = entry.keyOf()), query, terms);
    if (score > 0) scored.push({ entry, score, i });
  }
  scored.sort((a, b) => b.score - a.score || a.i - b.i);
  return scored.slice(0, limit).map((s) => s.entry);
}

// "user@host", "user@host:port" and "user@[v6 address]:port" as a login to connect to, or null.
// The same rules as the catalogue's: no white space or control characters, nothing that begins
// with "-" (it would reach the ssh client as an option), a port from 1 to 65535.
export function parseQuickConnect(text) {
  const m = /^([^@\s]+)@(\[[0-9A-Fa-f:.]+\]|[^@\s:[\]]+)(?::(\d{1,5}))?$/.exec(text.trim());
  if (!m) return null;
  const [, user, rawHost, rawPort] = m;
  const host = rawHost.startsWith('[') ? rawHost.slice(1, -1) : rawHost;
  const unsafe = (s) => s.startsWith('-') || /[\u0000-\u001f\u007f]/.test(s);
  if (unsafe(user) || unsafe(host) || host === '') return null;
  const port = rawPort ? Number(rawPort) : 22;
  if (port < 1 || port > 65535) return null;
  return { user, host, port };
}

// Ctrl+K (⌘K on Apple platforms) opens the box; in a terminal Ctrl+K is the shell's "delete
// to the end of the line", so there it takes Ctrl+Shift+K. Keys are told apart by their place
// (`code`): a Korean layout gives "ㅏ" for K.
export function paletteKey(e, apple, inTerminal) {
  if (e.code !== 'KeyK' || e.altKey) return false;
  if (apple) return e.metaKey && !e.ctrlKey;
  if (!e.ctrlKey || e.metaKey) return false;
  return e.shiftKey || !inTerminal;
}
