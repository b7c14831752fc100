// Browser mode's WebSocket to the native side, kept in a worker: receiving and parsing the frames
// (a terminal flood is megabytes a second of them) happens off the page's main thread.
//
// Events and replies come as JSON text frames, terminal output as binary frames (see Outbox),
// handed to the page as bytes that xterm.js parses as they are.
//
// The page pulls: this posts one delivery and the next only after the page says it is done
// with it. What arrives meanwhile waits in the outbox, terminal output gathered per terminal, so
// however busy the sessions are the page has at most one delivery in its task queue, and
// clicks and keys never wait behind a backlog of them. Flow control bounds what waits: the page
// acknowledges output only once delivered.
//
//   page -> worker: {open: {token, page}} first, then {send: text} | {done: true}
//   worker -> page: {items: [...]} as Outbox.take gives them, output bytes transferred
import { Outbox } from './bridge-outbox.js';

const outbox = new Outbox();
let socket = null;
let queued = [];
let pageBusy = false;
let address = null;

function deliver() {
  if (pageBusy || outbox.empty) return;
  pageBusy = true;
  const { items, transfer } = outbox.take();
  self.postMessage({ items }, transfer);
}

// The socket presents the access token and the page's key; after a drop it comes back as the
// same page.
function connect() {
  socket = new WebSocket(address);
  socket.onopen = () => {
    for (const text of queued) socket.send(text);
    queued = [];
  };
  socket.binaryType = 'arraybuffer';
  socket.onmessage = (m) => {
    try {
      if (m.data instanceof ArrayBuffer) outbox.addOutputFrame(m.data);
      else outbox.addFrame(JSON.parse(m.data));
    } catch (e) {
      console.error('bridge frame not understood:', e);
      return;
    }
    deliver();
  };
  socket.onclose = () => {
    socket = null;
    outbox.addClosed();
    deliver();
    setTimeout(connect, 1000);
  };
}

self.onmessage = (m) => {
  const { open, send, done } = m.data;
  if (open) {
    const url = new URL('/bridge', self.location.href);
    url.protocol = self.location.protocol === 'https:' ? 'wss:' : 'ws:';
    url.search = new URLSearchParams({ token: open.token, page: open.page }).toString();
    address = url.href;
    connect();
  } else if (done) {
    pageBusy = false;
    deliver();
  } else if (socket && socket.readyState === WebSocket.OPEN) {
    socket.send(send);
  } else {
    queued.push(send);
  }
};
