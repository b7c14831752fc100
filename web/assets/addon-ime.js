// Korean input composition for xterm.js terminals, loaded as a plain script: defines the global
// ImeAddon with the class ImeAddon. Apple web views deliver Hangul either as standard composition
// events or as plain input events that each replace the syllable being built; the add-on sends
// the syllable being composed to the session as it changes, erasing the previous state with
// backspaces, and tells the terminal's data callback (through term._imeAddonState) which of the
// library's own data to drop.
(function (root) {
  'use strict';

  const SUPPRESS_MS = 200;
  const KEY_ENTER = 13;
  const KEY_ESCAPE = 27;
  const KEY_PROCESS = 229;
  const HANGUL = /[\u1100-\u11FF\u3130-\u318F\uAC00-\uD7AF]/;

  function hasHangul(text) {
    return HANGUL.test(text);
  }

  // Each composed character takes two columns on the remote line: two backspaces erase it.
  function erasing(text) {
    return '\b\b'.repeat([...text].length);
  }

  const isImeKey = (e) => e.isComposing || e.keyCode === KEY_PROCESS || e.which === KEY_PROCESS;

  class ImeAddon {
    constructor(options = {}) {
      this._write = typeof options.write === 'function' ? options.write : () => {};
      this._imeState = { composing: false, committedText: '', suppressUntil: 0 };
      this._buffer = '';
      this._standard = false;
      this._listeners = [];
      this._term = null;
      this._area = null;
    }

    activate(term) {
      this._term = term;
      term._imeAddonState = this._imeState;
      const area = term.textarea;
      if (!area) return;
      this._area = area;
      area.setAttribute('autocorrect', 'off');
      area.setAttribute('autocomplete', 'off');
      area.setAttribute('autocapitalize', 'off');
      area.spellcheck = false;

      term.attachCustomKeyEventHandler((e) => {
        if (e.keyCode === KEY_ENTER || e.keyCode === KEY_ESCAPE) return true;
        return !(this._imeState.composing || isImeKey(e));
      });

      // On the text area itself these run after the terminal's own listeners.
      this._listen(area, 'compositionstart', () => this._compositionStart(), true);
      this._listen(area, 'compositionend', (e) => this._compositionEnd(e, area), true);
      // On the window in the capture phase, these run before any listener of the text area.
      const view = area.ownerDocument?.defaultView ?? root;
      this._listen(view, 'keydown', (e) => this._keyDown(e, area), true);
      this._listen(view, 'input', (e) => this._input(e, area), true);
      this._listen(area, 'blur', () => this._commit(), false);
    }

    dispose() {
      for (const { target, type, listener, options } of this._listeners) target.removeEventListener(type, listener, options);
      this._listeners = [];
      if (this._term) delete this._term._imeAddonState;
      this._term = null;
      this._area = null;
    }

    _listen(target, type, listener, options) {
      target.addEventListener(type, listener, options);
      this._listeners.push({ target, type, listener, options });
    }

    _compositionStart() {
      this._standard = true;
      this._imeState.composing = true;
      this._buffer = '';
    }

    _compositionEnd(e, area) {
      this._standard = false;
      const text = e.data || area.value || '';
      area.value = '';
      if (text) {
        this._sendComposition(text);
        this._imeState.committedText = text;
        this._imeState.suppressUntil = Date.now() + SUPPRESS_MS;
      }
      this._buffer = '';
      this._imeState.composing = false;
    }

    _keyDown(e, area) {
      if (e.target !== area) return;
      if (this._buffer && !isImeKey(e)) this._commit();
    }

    _input(e, area) {
      if (e.target !== area || this._standard) return;
      if (e.inputType !== 'insertText' && e.inputType !== 'insertReplacementText') return;
      const text = e.data || area.value || '';
      if (!hasHangul(text)) {
        if (this._buffer) this._commit();
        return;
      }
      e.stopImmediatePropagation();
      this._imeState.composing = true;
      this._sendComposition(area.value);
    }

    // The text last sent stays on the remote line as typed. The text area is emptied too: the
    // platform composition is read from its whole value, and a committed syllable left in it
    // would be sent again with the next one.
    _commit() {
      if (this._buffer && this._area) this._area.value = '';
      this._buffer = '';
      this._imeState.composing = false;
    }

    _sendComposition(text) {
      this._write(erasing(this._buffer) + text);
      this._buffer = text;
    }
  }

  root.ImeAddon = { ImeAddon };
})(typeof window !== 'undefined' ? window : globalThis);
