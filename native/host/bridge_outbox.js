// What the browser-mode socket worker holds for the page until the page takes it: the frames'
// events and replies in their order, with terminal output joined per terminal. Output joins
// only the item at the end of the list, so it never overtakes an event or a reply that came
// before it; output of different terminals has no order between them to keep.
export class Outbox {
  constructor() {
    this.items = [];
  }

  // One parsed frame: an array of events, one event, or a reply.
  addFrame(frame) {
    if (Array.isArray(frame)) frame.forEach((event) => this.addEvent(event));
    else if (frame && 'event' in frame) this.addEvent(frame);
    else if (frame) this.items.push({ reply: frame });
  }

  addEvent(event) {
    const last = this.items.at(-1);
    if (event.event === 'pty-output') {
      const { id, data } = event.payload;
      if (last?.output) last.output.set(id, (last.output.get(id) ?? '') + data);
      else this.items.push({ output: new Map([[id, data]]) });
    } else if (last?.events) {
      last.events.push(event);
    } else {
      this.items.push({ events: [event] });
    }
  }

  addClosed() {
    this.items.push({ closed: true });
  }

  get empty() {
    return this.items.length === 0;
  }

  // Everything held, as the page takes it: {events} | {output: [[id, text], ...]} | {reply} |
  // {closed}. The outbox is empty afterwards.
  take() {
    const taken = this.items.map((item) => (item.output ? { output: [...item.output] } : item));
    this.items = [];
    return taken;
  }
}
