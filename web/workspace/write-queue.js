// What goes into one terminal, in order.
//
// A shown terminal takes its output in as few writes as keep xterm.js busy: what arrives while
// a write is being parsed waits, and goes in as one write once that is done. A flood written as
// it arrives leaves xterm.js idle between small writes, and the page spends each gap drawing.
// xterm.js parses one piece without looking at the clock, so a large write goes in as pieces
// of at most PIECE_CHARS; between them it lets the page answer input. Each piece is
// acknowledged once parsed, so that the session reads on while the rest of the write is parsed.
export const PIECE_CHARS = 1 << 20;

export class WriteQueue {
  // `term` takes write(text, callback?); `acknowledge(n)` is told of the output units written.
  constructor(term, acknowledge) {
    this.term = term;
    this.acknowledge = acknowledge;
    this.waiting = [];
    this.waitingOutput = 0;
    this.writing = false;
  }

  // `outputUnits` of `text` are session output still to be acknowledged (0 for our own text and
  // output acknowledged before).
  push(text, outputUnits = 0) {
    this.waiting.push(text);
    this.waitingOutput += outputUnits;
    if (!this.writing) this.writeWaiting();
  }

  // The terminal is going away: nothing more is written.
  clear() {
    this.waiting = [];
    this.waitingOutput = 0;
  }

  writeWaiting() {
    if (this.waiting.length === 0) {
      this.writing = false;
      return;
    }
    const text = this.waiting.join('');
    const outputUnits = this.waitingOutput;
    this.waiting = [];
    this.waitingOutput = 0;
    this.writing = true;
    let unacknowledged = outputUnits;
    for (let at = 0; at < text.length; at += PIECE_CHARS) {
      const piece = text.slice(at, at + PIECE_CHARS);
      const last = at + PIECE_CHARS >= text.length;
      const units = last ? unacknowledged : Math.min(unacknowledged, piece.length);
      unacknowledged -= units;
      this.term.write(piece, () => {
        if (units > 0) this.acknowledge(units);
        if (last) this.writeWaiting();
      });
    }
  }
}
