// The Korean input add-on driven with synthetic events on a fake text area and window, and the
// terminal data filter that works from its shared state.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';
import { imeLetsThrough } from '../../web/workspace/ime-filter.js';

const source = readFileSync(new URL('../../web/assets/addon-ime.js', import.meta.url), 'utf8');

class FakeTarget {
  constructor() {
    this.listeners = [];
  }
  addEventListener(type, fn, options) {
    this.listeners.push({ type, fn, capture: options === true });
  }
  removeEventListener(type, fn, options) {
    this.listeners = this.listeners.filter((l) => !(l.type === type && l.fn === fn && l.capture === (options === true)));
  }
  // Runs the listeners of one type until one stops the event; true when none did.
  fire(type, event) {
    for (const l of this.listeners.filter((x) => x.type === type)) {
      l.fn(event);
      if (event.stopped) return false;
    }
    return true;
  }
}

function setup() {
  const win = new FakeTarget();
  const area = new FakeTarget();
  Object.assign(area, { value: '', attributes: {}, spellcheck: true, ownerDocument: { defaultView: win } });
  area.setAttribute = (k, v) => (area.attributes[k] = v);
  const term = { textarea: area, attachCustomKeyEventHandler: (fn) => (term.keyHandler = fn) };
  const sandbox = { window: {} };
  vm.runInNewContext(source, sandbox);
  const writes = [];
  const addon = new sandbox.window.ImeAddon.ImeAddon({ write: (d) => writes.push(d) });
  addon.activate(term);
  const event = (fields) => ({ target: area, stopped: false, stopImmediatePropagation() { this.stopped = true; }, ...fields });
  // One keystroke as the platform web view delivers it: an input-method key, then an input
  // event carrying the text area's new value. Returns whether the terminal saw the input.
  const imeKey = (value, inputType = 'insertText') => {
    const down = event({ keyCode: 229 });
    win.fire('keydown', down);
    assert.equal(term.keyHandler(down), false, 'the terminal ignores input-method keys');
    area.value = value;
    return win.fire('input', event({ inputType, data: value.slice(-1) }));
  };
  // A plain key: the window listener first, then the terminal's key handler decides.
  const key = (keyCode) => {
    const down = event({ keyCode });
    win.fire('keydown', down);
    return term.keyHandler(down);
  };
  return { win, area, term, addon, writes, imeKey, key, event, state: term._imeAddonState };
}

test('a syllable typed the platform way: first jamo, then two backspaces and the new syllable per key', () => {
  const t = setup();
  assert.equal(t.area.attributes.autocorrect, 'off');
  assert.equal(t.area.spellcheck, false);
  assert.equal(t.imeKey('ㅎ'), false, 'the terminal never sees Hangul input');
  assert.equal(t.imeKey('하', 'insertReplacementText'), false);
  assert.equal(t.imeKey('한', 'insertReplacementText'), false);
  assert.deepEqual(t.writes, ['ㅎ', '\b\b하', '\b\b한']);
  assert.equal(t.state.composing, true);

  // A space commits without sending anything, and the terminal takes the space itself.
  assert.equal(t.key(32), true);
  assert.equal(t.state.composing, false);
  assert.equal(t.writes.length, 3);

  // The web view adds the next jamo to what the text area holds: the committed syllable must
  // not be in it, or it would be sent again.
  t.imeKey(`${t.area.value}ㄱ`);
  assert.deepEqual(t.writes.slice(3), ['ㄱ']);
});

test('a two-character composition is erased with four backspaces', () => {
  const t = setup();
  t.imeKey('가');
  t.imeKey('가ㄴ');
  t.imeKey('가나');
  assert.deepEqual(t.writes, ['가', '\b\b가ㄴ', '\b\b\b\b가나']);
});

test('Enter and Escape reach the terminal mid-composition and pass the data filter', () => {
  const t = setup();
  t.imeKey('ㅎ');
  assert.equal(t.term.keyHandler(t.event({ keyCode: 13 })), true);
  assert.equal(t.term.keyHandler(t.event({ keyCode: 27 })), true);
  assert.equal(t.term.keyHandler(t.event({ keyCode: 65 })), false, 'other keys wait for the composition');
  assert.equal(imeLetsThrough(t.state, '\r', 0), true);
  assert.equal(imeLetsThrough(t.state, '\x1b', 0), true);
  assert.equal(imeLetsThrough(t.state, '\x7f', 0), true);
  assert.equal(imeLetsThrough(t.state, 'ㅎ', 0), false);
  assert.equal(imeLetsThrough(t.state, 'ab', 0), false);
});

test('losing focus mid-composition ends it and sends nothing more', () => {
  const t = setup();
  t.imeKey('ㄱ');
  t.imeKey('가', 'insertReplacementText');
  t.area.fire('blur', t.event({}));
  assert.equal(t.state.composing, false);
  assert.deepEqual(t.writes, ['ㄱ', '\b\b가']);
});

test('input without Hangul while idle is left to the terminal', () => {
  const t = setup();
  t.area.value = 'a';
  assert.equal(t.win.fire('input', t.event({ inputType: 'insertText', data: 'a' })), true);
  assert.deepEqual(t.writes, []);
  assert.equal(t.state.composing, false);
  assert.equal(t.key(65), true);
});

test('a standard composition sends its text once and drops the terminal own copy within 200 ms', () => {
  const t = setup();
  t.area.fire('compositionstart', t.event({}));
  assert.equal(t.state.composing, true);
  // Input events during a standard composition are the library's business.
  t.area.value = '가';
  assert.equal(t.win.fire('input', t.event({ inputType: 'insertText', data: '가' })), true);
  t.area.fire('compositionend', t.event({ data: '가' }));
  assert.deepEqual(t.writes, ['가']);
  assert.equal(t.area.value, '');
  assert.equal(t.state.composing, false);
  assert.equal(t.state.committedText, '가');

  const until = t.state.suppressUntil;
  const snapshot = { ...t.state };
  assert.equal(imeLetsThrough(t.state, '나', until - 1), true, 'different data is sent');
  assert.equal(imeLetsThrough(t.state, '가', until - 1), false, 'the copy is dropped');
  assert.equal(imeLetsThrough(t.state, '가', until - 1), true, 'only once');
  assert.equal(imeLetsThrough({ ...snapshot }, '가', until + 1), true, 'after 200 ms it is sent');
  assert.equal(imeLetsThrough(undefined, '가', 0), true, 'no add-on: everything is sent');
});

test('dispose removes every listener and the shared state', () => {
  const t = setup();
  assert.ok(t.win.listeners.length > 0 && t.area.listeners.length > 0);
  t.addon.dispose();
  assert.deepEqual(t.win.listeners, []);
  assert.deepEqual(t.area.listeners, []);
  assert.equal(t.term._imeAddonState, undefined);
});
