// What the browser-mode socket worker holds for the page until the page takes it: the frames'
// events and replies in their order, and terminal output. Output joins only the item at the end
// of the list, so it never overtakes an event or a reply that came before it; output of
// different terminals has no order between them to keep.
const OUTPUT_HEADER_BYTES = 16;

export class Outbox {
  constructor() {
    this.items = [];
  }

  // One parsed text frame: an array of events, one event, or a reply.
  addFrame(frame) {
    if (Array.isArray(frame)) frame.forEach((event) => this.addEvent(event));
    else if (frame && 'event' in frame) this.addEvent(frame);
    else if (frame) this.items.push({ reply: frame });
  }

  addEvent(event) {
    const last = this.items.at(-1);
    if (last?.events) last.events.push(event);
    else this.items.push({ events: [event] });
  }

  // One binary frame: terminal output, as items one after the other, each the terminal's id
  // (signed, 64 bits), the text's length in UTF-16 code units and in bytes (unsigned, 32 bits
  // each), all little-endian, then the text's UTF-8 bytes.
  addOutputFrame(buffer) {
    const view = new DataView(buffer);
    for (let at = 0; at < buffer.byteLength; ) {
      const id = Number(view.getBigInt64(at, true));
      const units = view.getUint32(at + 8, true);
      const length = view.getUint32(at + 12, true);
      const bytes = new Uint8Array(buffer, at + OUTPUT_HEADER_BYTES, length);
      at += OUTPUT_HEADER_BYTES + length;
      this.addOutput(id, bytes, units);
    }
  }

  addOutput(id, bytes, units) {
    const last = this.items.at(-1);
    if (!last?.output) this.items.push({ output: new Map([[id, [[bytes, units]]]]) });
    else if (last.output.has(id)) last.output.get(id).push([bytes, units]);
    else last.output.set(id, [[bytes, units]]);
  }

  addClosed() {
    this.items.push({ closed: true });
  }

  get empty() {
    return this.items.length === 0;
  }

  // Everything held, as the page takes it: {events} | {output: [[id, bytes, units], ...]} |
  // {reply} | {closed}, with the frames' buffers to transfer: the bytes move to the page
  // without a copy. The outbox is empty afterwards.
  take() {
    const transfer = new Set();
    const items = this.items.map((item) => {
      if (!item.output) return item;
      const output = [];
      for (const [id, pieces] of item.output) {
        for (const [bytes, units] of pieces) {
          output.push([id, bytes, units]);
          transfer.add(bytes.buffer);
        }
      }
      return { output };
    });
    this.items = [];
    return { items, transfer: [...transfer] };
  }
}
