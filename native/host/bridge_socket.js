// Browser mode's WebSocket to the native side, run in a worker: receiving and parsing the
// frames (a terminal flood is megabytes a second of them) happens off the page's main thread,
// which then only draws. The page posts request texts; this posts back parsed frames.
//   page -> worker: {send: text}
//   worker -> page: {events: [{event, payload}, ...]} | {reply: {id, ok | err}} | {closed: true}
'use strict';

let socket = null;
let queued = [];

function connect() {
  const url = new URL('/bridge', self.location.href);
  url.protocol = self.location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(url);
  socket.onopen = () => {
    for (const text of queued) socket.send(text);
    queued = [];
  };
  socket.onmessage = (m) => {
    let frame;
    try {
      frame = JSON.parse(m.data);
    } catch (e) {
      console.error('bridge frame is not JSON:', e);
      return;
    }
    if (Array.isArray(frame)) self.postMessage({ events: frame });
    else if (frame && 'event' in frame) self.postMessage({ events: [frame] });
    else if (frame) self.postMessage({ reply: frame });
  };
  socket.onclose = () => {
    socket = null;
    self.postMessage({ closed: true });
    setTimeout(connect, 1000);
  };
}

self.onmessage = (m) => {
  const { send } = m.data;
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(send);
  else queued.push(send);
};

connect();
