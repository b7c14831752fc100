// What goes into one terminal, in order.
//
// A shown terminal takes its output in as few writes as keep xterm.js busy: what arrives while
// a write is being parsed waits, and goes in as one write once that is done. A flood written as
// it arrives leaves xterm.js idle between small writes, and the page spends each gap drawing.
// xterm.js parses one piece without looking at the clock, so a large write goes in as pieces
// of at most PIECE_CHARS; between them it lets the page answer input. Each piece is
// acknowledged once parsed, so that the session reads on while the rest of the write is parsed.
//
// Output comes as text, or in browser mode as UTF-8 bytes, which xterm.js parses as they are.
// Waiting text is joined; bytes are written piece by piece, which costs xterm.js no more than
// one write and spares copying them. A piece of bytes cut at PIECE_CHARS may end inside a
// character: xterm.js keeps the start of it for the next write.
export const PIECE_CHARS = 1 << 20;

// The waiting items as pieces to write: runs of text joined, and all cut to PIECE_CHARS.
function piecesOf(waiting) {
  const pieces = [];
  for (let i = 0; i < waiting.length; ) {
    let data = waiting[i++];
    if (typeof data === 'string') {
      const run = [data];
      while (i < waiting.length && typeof waiting[i] === 'string') run.push(waiting[i++]);
      data = run.join('');
    }
    if (data.length <= PIECE_CHARS) {
      pieces.push(data);
      continue;
    }
    for (let at = 0; at < data.length; at += PIECE_CHARS) {
      pieces.push(typeof data === 'string' ? data.slice(at, at + PIECE_CHARS) : data.subarray(at, at + PIECE_CHARS));
    }
  }
  return pieces;
}

export class WriteQueue {
  // `term` takes write(data, callback?); `acknowledge(n)` is told of the output units written.
  constructor(term, acknowledge) {
    this.term = term;
    this.acknowledge = acknowledge;
    this.waiting = [];
    this.waitingOutput = 0;
    this.writing = false;
  }

  // `data` is text, UTF-8 bytes, or a list of them to go in order; `outputUnits` of it are
  // session output still to be acknowledged (0 for our own text and output acknowledged before).
  push(data, outputUnits = 0) {
    for (const piece of Array.isArray(data) ? data : [data]) {
      if (piece.length > 0) this.waiting.push(piece);
    }
    if (this.waiting.length === 0) return;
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
    const pieces = piecesOf(this.waiting);
    let unacknowledged = this.waitingOutput;
    this.waiting = [];
    this.waitingOutput = 0;
    this.writing = true;
    for (const [i, piece] of pieces.entries()) {
      const last = i === pieces.length - 1;
      const units = last ? unacknowledged : Math.min(unacknowledged, piece.length);
      unacknowledged -= units;
      this.term.write(piece, () => {
        if (units > 0) this.acknowledge(units);
        if (last) this.writeWaiting();
      });
    }
  }
}
