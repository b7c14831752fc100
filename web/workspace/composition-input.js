// Text typed through an input method (Korean above all) on platforms other than Apple's. The
// terminal's text area is owned here: composition events, input-method keys (229) and text
// insertions never reach xterm.js, which keeps only the keys it maps itself (Enter, arrows,
// control keys, plain letters). What the text area gains outside a composition is sent once and
// the text area is emptied again, so nothing typed earlier is ever compared or sent twice.
//
// Why xterm.js's own handling is not enough: WebKitGTK ends a Hangul syllable with
// deleteCompositionText, an empty compositionend, a second input-method key that no longer says
// it is composing, then insertFromComposition and a compositionend that carry the syllable.
// xterm.js answers that second key by diffing the whole text area against its value a moment
// before, and WebKit keeps a trailing space as U+00A0 only until text follows it, so the diff
// finds nothing in common and sends everything since the last Enter again. Chromium ends a
// syllable differently again (an empty compositionend, then a plain insertText); this filter
// reads the text area, not the events' data, so both come out the same.

const KEY_PROCESS = 229;

export class CompositionInput {
  // send(text) delivers committed text to the session, in order with the terminal's own data.
  constructor(send) {
    this._send = send;
    this._term = null;
    this._area = null;
    this._listeners = [];
    this._composing = false;
    this._sent = 0; // the text area's first `_sent` characters have been sent (or were xterm.js's)
    this._seen = ''; // the text area's value as the last input event (or send) left it
    this._keyTyped = false; // xterm.js took the current key's character from its keypress
    this._settleQueued = false;
  }

  activate(term) {
    const area = term.textarea;
    if (!area) return;
    this._term = term;
    this._area = area;
    area.setAttribute('autocorrect', 'off');
    area.setAttribute('autocomplete', 'off');
    area.setAttribute('autocapitalize', 'off');
    area.spellcheck = false;
    // On the window in the capture phase these run before any listener of the text area, so
    // stopping an event here keeps it from xterm.js.
    const view = area.ownerDocument?.defaultView;
    if (!view) return;
    const own = (type, handler) => this._listen(view, type, (e) => e.target === area && handler(e), true);
    own('keydown', (e) => this._keyDown(e));
    own('keypress', () => (this._keyTyped = true));
    own('input', (e) => this._input(e));
    own('compositionstart', (e) => this._compositionStart(e));
    own('compositionupdate', (e) => this._compositionUpdate(e));
    own('compositionend', (e) => this._compositionEnd(e));
    this._listen(area, 'blur', () => this._settle(), false);
  }

  dispose() {
    for (const { target, type, listener, options } of this._listeners) target.removeEventListener(type, listener, options);
    this._listeners = [];
    this._showComposition('');
    this._term = null;
    this._area = null;
  }

  _listen(target, type, listener, options) {
    target.addEventListener(type, listener, options);
    this._listeners.push({ target, type, listener, options });
  }

  _keyDown(e) {
    if (e.isComposing || e.keyCode === KEY_PROCESS) {
      e.stopImmediatePropagation();
      return;
    }
    // xterm.js sends this key's data as soon as it sees it: text committed before the key goes
    // first.
    this._settle();
    this._keyTyped = false;
  }

  _input(e) {
    e.stopImmediatePropagation();
    this._seen = this._area.value;
    if (this._composing) return;
    // A character of a key xterm.js mapped (its keypress sent it) is already on its way.
    if (e.inputType === 'insertText' && this._keyTyped) {
      this._keyTyped = false;
      this._sent = this._area.value.length;
    }
    this._queueSettle();
  }

  _compositionStart(e) {
    e.stopImmediatePropagation();
    // What the text area holds before the composition is committed (Hangul commits a syllable
    // in the same key that starts the next one). It stays in place: the input method is
    // composing right after it.
    this._sendNew();
    // The composition takes the place of what is selected, which is then no longer sent text.
    const { selectionStart, selectionEnd } = this._area;
    if (selectionEnd > selectionStart) this._sent = Math.min(this._sent, selectionStart);
    this._composing = true;
  }

  _compositionUpdate(e) {
    e.stopImmediatePropagation();
    this._showComposition(e.data ?? '');
  }

  _compositionEnd(e) {
    e.stopImmediatePropagation();
    this._composing = false;
    this._showComposition('');
    // Browsers differ in whether the committed text is already in the text area now.
    this._settle();
    this._queueSettle();
  }

  _queueSettle() {
    if (this._settleQueued) return;
    this._settleQueued = true;
    setTimeout(() => {
      this._settleQueued = false;
      this._settle();
    }, 0);
  }

  // Sends what the text area gained since the last send.
  _sendNew() {
    const value = this._area?.value ?? '';
    // A value no input event left was set by xterm.js: emptied (Enter, Ctrl-C), or on Linux
    // replaced by the mouse selection, selected, for the middle-button paste. None of it was typed.
    if (value !== this._seen) this._sent = value.length;
    const text = value.slice(this._sent);
    this._sent = value.length;
    this._seen = value;
    if (text) this._send(text);
  }

  // Outside a composition: sends what is new and empties the text area. During one the text
  // area holds the syllable being built and is left alone.
  _settle() {
    if (!this._area || this._composing) return;
    this._sendNew();
    if (this._area.value) this._area.value = '';
    this._sent = 0;
    this._seen = '';
  }

  // The syllable being built, drawn over the cursor in xterm.js's own composition element.
  _showComposition(text) {
    const term = this._term;
    const box = term?.element?.querySelector('.composition-view');
    if (!box) return;
    box.textContent = text;
    box.classList.toggle('active', text !== '');
    if (!text) return;
    const screen = term.element.querySelector('.xterm-screen');
    const width = (screen?.clientWidth ?? 0) / term.cols;
    const height = (screen?.clientHeight ?? 0) / term.rows;
    const buffer = term.buffer.active;
    Object.assign(box.style, {
      left: `${Math.min(buffer.cursorX, term.cols - 1) * width}px`,
      top: `${buffer.cursorY * height}px`,
      height: `${height}px`,
      lineHeight: `${height}px`,
      fontFamily: term.options.fontFamily,
      fontSize: `${term.options.fontSize}px`,
    });
  }
}
