// The composition filter replaying the events WebKitGTK and Chromium deliver for Hangul typed
// through ibus-hangul (recorded from both), with a stand-in for xterm.js that sends the keys it
// maps. What reaches the session must be what was typed, once and in order.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CompositionInput } from '../../web/workspace/composition-input.js';

class FakeTarget {
  constructor() {
    this.listeners = [];
  }
  addEventListener(type, fn, capture) {
    this.listeners.push({ type, fn, capture });
  }
  removeEventListener(type, fn, capture) {
    this.listeners = this.listeners.filter((l) => !(l.type === type && l.fn === fn && l.capture === capture));
  }
  fire(type, event) {
    for (const l of this.listeners.filter((x) => x.type === type)) {
      l.fn(event);
      if (event.stopped) return false;
    }
    return true;
  }
}

// `engine` ends a syllable the way that browser does; `ticks` lets the page's timers run between
// events (a slow typist) or not at all until the end (a fast one).
function setup(engine, { ticks }) {
  const win = new FakeTarget();
  const area = new FakeTarget();
  Object.assign(area, { value: '', attributes: {}, ownerDocument: { defaultView: win } });
  area.setAttribute = (k, v) => (area.attributes[k] = v);
  const term = { textarea: area, element: null };
  const out = [];
  const filter = new CompositionInput((text) => out.push(text));
  filter.activate(term);

  const steps = [];
  const fire = (type, fields = {}) =>
    steps.push(() => {
      const event = { target: area, stopped: false, stopImmediatePropagation() { this.stopped = true; }, ...fields };
      // A window listener that lets the event through leaves it to xterm.js.
      return win.fire(type, event) && area.fire(type, event);
    });
  // What is typed takes the place of what is selected in the text area.
  const replaceSelection = () => {
    if (area.selectionEnd > area.selectionStart) area.value = area.value.slice(0, area.selectionStart) + area.value.slice(area.selectionEnd);
    area.selectionStart = area.selectionEnd = 0;
  };
  const change = (value) =>
    steps.push(() => {
      replaceSelection();
      area.value = value(area.value);
    });
  const imeKey = (isComposing) => fire('keydown', { keyCode: 229, isComposing });
  let preedit = '';
  const input = (inputType, data, isComposing, value) => {
    change(value);
    fire('input', { inputType, data, isComposing });
  };

  // A syllable built jamo by jamo, then committed when the next key comes.
  const syllable = (...states) => {
    imeKey(false);
    fire('compositionstart', { data: '' });
    for (const [i, s] of states.entries()) {
      if (i > 0) imeKey(true);
      fire('compositionupdate', { data: s });
      const before = preedit;
      input('insertCompositionText', s, true, (v) => v.slice(0, v.length - before.length) + s);
      preedit = s;
    }
    const committed = preedit;
    const drop = (v) => v.slice(0, v.length - committed.length);
    imeKey(true);
    if (engine === 'webkitgtk') {
      input('deleteCompositionText', null, true, drop);
      fire('compositionend', { data: '' });
      imeKey(false);
      input('insertFromComposition', committed, true, (v) => v + committed);
      fire('compositionend', { data: committed });
    } else {
      fire('compositionupdate', { data: '' });
      input('deleteContentBackward', null, false, drop);
      fire('compositionend', { data: '' });
      input('insertText', committed, false, (v) => v + committed);
    }
    preedit = '';
  };
  // A key xterm.js maps itself: its data goes out from its keydown or keypress handler.
  const key = (keyCode, text) => {
    steps.push(() => {
      const event = { target: area, keyCode, isComposing: false, stopped: false, stopImmediatePropagation() { this.stopped = true; } };
      assert.equal(win.fire('keydown', event), true, 'xterm.js sees the key');
      out.push(text);
      if (text === '\r') {
        area.value = ''; // xterm.js empties the text area on Enter
        return;
      }
      win.fire('keypress', { target: area });
      replaceSelection();
      area.value += text === ' ' ? '\u00a0' : text; // WebKit keeps a trailing space as U+00A0
      assert.equal(win.fire('input', { target: area, inputType: 'insertText', data: text, isComposing: false,
        stopped: false, stopImmediatePropagation() { this.stopped = true; } }), false, 'xterm.js never sees text input');
    });
  };

  // xterm.js on Linux puts a mouse selection into the text area, selected, for the middle-button
  // paste.
  const selectWithMouse = (text) =>
    steps.push(() => {
      Object.assign(area, { value: text, selectionStart: 0, selectionEnd: text.length });
    });

  const typed = async () => {
    for (const step of steps) {
      const passed = step();
      if (ticks) await new Promise((r) => setTimeout(r, 0));
      if (passed === true) assert.fail('an input-method event reached xterm.js');
    }
    await new Promise((r) => setTimeout(r, 0));
    return out.join('');
  };
  return { syllable, key, selectWithMouse, typed, area, filter };
}

const SPACE = 32;
const ENTER = 13;
const cases = [
  ['한글', (t) => {
    t.syllable('ㅎ', '하', '한');
    t.syllable('ㄱ', '그', '글');
    t.key(ENTER, '\r');
  }, '한글\r'],
  ['한 글 안녕 ', (t) => {
    t.syllable('ㅎ', '하', '한');
    t.key(SPACE, ' ');
    t.syllable('ㄱ', '그', '글');
    t.key(SPACE, ' ');
    t.syllable('ㅇ', '아', '안');
    t.syllable('ㄴ', '녀', '녕');
    t.key(SPACE, ' ');
    t.key(ENTER, '\r');
  }, '한 글 안녕 \r'],
  ['echo 안녕 x', (t) => {
    for (const c of 'echo ') t.key(c.charCodeAt(0), c);
    t.syllable('ㅇ', '아', '안');
    t.syllable('ㄴ', '녀', '녕');
    t.key(SPACE, ' ');
    t.key(88, 'x');
    t.key(ENTER, '\r');
  }, 'echo 안녕 x\r'],
];

test('Hangul reaches the session once and in order, however the browser ends a syllable', async () => {
  for (const engine of ['webkitgtk', 'chromium']) {
    for (const ticks of [false, true]) {
      for (const [name, typing, want] of cases) {
        const t = setup(engine, { ticks });
        typing(t);
        assert.equal(await t.typed(), want, `${name} in ${engine}${ticks ? ', typed slowly' : ''}`);
        assert.equal(t.area.value, '', 'the text area is emptied once nothing is composing');
      }
    }
  }
});

test('text inserted without a key (an emoji picker, a paste into the text area) is sent once', async () => {
  const t = setup('chromium', { ticks: false });
  t.area.value = '😀';
  const event = { target: t.area, inputType: 'insertText', data: '😀', isComposing: false, stopImmediatePropagation() {} };
  t.area.ownerDocument.defaultView.fire('input', event);
  assert.equal(await t.typed(), '😀');
  t.filter.dispose();
  t.area.value = 'x';
  t.area.ownerDocument.defaultView.fire('input', { ...event, data: 'x' });
  assert.equal(await t.typed(), '😀', 'a disposed filter listens to nothing');
});

test('a mouse selection that xterm.js put in the text area is never sent', async () => {
  const X = 88;
  const after = [
    ['a letter', (t) => t.key(X, 'x'), 'x'],
    ['Enter', (t) => t.key(ENTER, '\r'), '\r'],
    ['a Hangul syllable', (t) => t.syllable('ㅎ', '하', '한'), '한'],
  ];
  for (const engine of ['webkitgtk', 'chromium']) {
    for (const ticks of [false, true]) {
      for (const [name, typing, want] of after) {
        const t = setup(engine, { ticks });
        t.key(X, 'x');
        t.selectWithMouse('COPY-4711');
        typing(t);
        assert.equal(await t.typed(), `x${want}`, `${name} after a selection in ${engine}${ticks ? ', typed slowly' : ''}`);
      }
    }
  }
});
