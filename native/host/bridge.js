// The bridge object the shell gives the page: `invoke`, `listen` and the window facilities.
// The desktop shell injects this script before the page runs; browser mode serves it first in
// the document head. It picks its transport from what the shell provides.
(() => {
  'use strict';
  if (window.__TIDECREST__) return;

  const MAX_REQUEST_CHARS = 64 * 1024 * 1024;
  const listeners = new Map(); // event name -> Set of handlers
  const pending = new Map(); // request id -> {resolve, reject}
  let nextId = 1;

  function deliverEvents(batch) {
    for (const { event, payload } of batch) {
      const set = listeners.get(event);
      if (!set) continue;
      for (const handler of [...set]) {
        try {
          handler({ event, payload });
        } catch (e) {
          console.error('event handler for', event, 'failed:', e);
        }
      }
    }
  }

  function settle(reply) {
    const waiter = pending.get(reply.id);
    if (!waiter) return;
    pending.delete(reply.id);
    if ('ok' in reply) waiter.resolve(reply.ok);
    else waiter.reject(reply.err);
  }

  // Desktop: WebKit's script message handler answers each message with the reply frame.
  function webkitTransport(handler) {
    return {
      platform: 'desktop',
      send(text) {
        handler.postMessage(text).then(
          (replyText) => settle(JSON.parse(replyText)),
          (e) => console.error('bridge message failed:', e),
        );
      },
    };
  }

  // Browser mode: one WebSocket, reconnected after a drop. Requests wait for the socket.
  function socketTransport() {
    let socket = null;
    let queued = [];
    function connect() {
      const url = new URL('/bridge', location.href);
      url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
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
        if (Array.isArray(frame)) deliverEvents(frame);
        else if (frame && 'event' in frame) deliverEvents([frame]);
        else if (frame) settle(frame);
      };
      socket.onclose = () => {
        socket = null;
        for (const [id, waiter] of pending) waiter.reject('Bridge connection closed');
        pending.clear();
        setTimeout(connect, 1000);
      };
    }
    connect();
    return {
      platform: 'browser',
      send(text) {
        if (socket && socket.readyState === WebSocket.OPEN) socket.send(text);
        else queued.push(text);
      },
    };
  }

  const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const transport = ipc ? webkitTransport(ipc) : socketTransport();

  function request(kind, name, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let text;
      try {
        text = JSON.stringify({ [kind]: name, id, args: args ?? {} });
      } catch (e) {
        reject(`Request refused: ${e}`);
        return;
      }
      if (text.length > MAX_REQUEST_CHARS) {
        reject('Request refused: larger than the bridge accepts');
        return;
      }
      pending.set(id, { resolve, reject });
      transport.send(text);
    });
  }

  const bridge = {
    platform: transport.platform,
    invoke: (command, args) => request('invoke', command, args),
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    window: {
      setTitle(title) {
        document.title = title;
        return transport.platform === 'desktop'
          ? request('shell', 'set_title', { title })
          : Promise.resolve(null);
      },
    },
    // The desktop window's file chooser: resolves with the chosen path, or null when cancelled.
    // `save: true` asks for a file to write, proposing `defaultName`.
    dialog: {
      choose: (options) => request('shell', 'choose_file', options),
    },
    // A web address in the default browser; in browser mode that is a new tab of this browser.
    opener: {
      openUrl(url) {
        if (transport.platform === 'desktop') return request('shell', 'open_url', { url });
        let parsed;
        try {
          parsed = new URL(url);
        } catch {
          return Promise.reject(`not an address: ${url}`);
        }
        if (parsed.protocol !== 'http:' && parsed.protocol !== 'https:') {
          return Promise.reject('only http and https addresses are opened');
        }
        window.open(parsed.href, '_blank', 'noopener,noreferrer');
        return Promise.resolve(null);
      },
    },
    // The desktop shell calls this with each batch of events.
    __deliver: deliverEvents,
  };
  Object.defineProperty(window, '__TIDECREST__', { value: Object.freeze(bridge) });
})();
