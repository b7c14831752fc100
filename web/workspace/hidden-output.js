// The output of a hidden terminal: only its last `limit` characters are kept, written into the
// terminal when the tab is shown again.
//
// Pieces are kept as they come and cut back only once they hold twice the limit: cutting a
// joined string on every arrival copies the whole buffer each time, and thirty hidden tabs under
// steady output then keep the page busy copying.
export class HiddenOutput {
  constructor(limit) {
    this.limit = limit;
    this.pieces = [];
    this.length = 0;
  }

  push(text) {
    this.pieces.push(text);
    this.length += text.length;
    if (this.length > 2 * this.limit) {
      const kept = this.tail();
      this.pieces = [kept];
      this.length = kept.length;
    }
  }

  // Everything kept (the last `limit` characters), leaving the buffer empty.
  take() {
    if (this.length === 0) return '';
    const text = this.tail();
    this.pieces = [];
    this.length = 0;
    return text;
  }

  tail() {
    const all = this.pieces.join('');
    return all.length > this.limit ? all.slice(all.length - this.limit) : all;
  }
}
