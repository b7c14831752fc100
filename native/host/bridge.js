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

  // Browser mode's access token: it arrives in the address's fragment (never sent to a server)
  // and is kept for this tab only, so that a reload finds it after the address lost it.
  function accessToken() {
    const fromAddress = new URLSearchParams(location.hash.slice(1)).get('token');
    if (fromAddress) {
      sessionStorage.setItem('tidecrest-token', fromAddress);
      history.replaceState(null, '', location.pathname + location.search);
    }
    return fromAddress ?? sessionStorage.getItem('tidecrest-token') ?? '';
  }

  // This page's name on the native side: its terminals and connections are its own, and end
  // when it is gone for good. A new one per load.
  function pageKey() {
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  // Browser mode: one WebSocket, reconnected after a drop, kept by a worker (bridge_socket.js)
  // so that receiving and parsing floods of output does not take the page's main thread. The
  // worker sends the next delivery once this one is handled. Requests wait for the socket.
  function socketTransport() {
    const worker = new Worker('/bridge-socket.js', { type: 'module' });
    worker.postMessage({ open: { token: accessToken(), page: pageKey() } });
    worker.onmessage = (m) => {
      try {
        for (const item of m.data.items) {
          if (item.events) deliverEvents(item.events);
          else if (item.output) deliverEvents(item.output.map(([id, data, units]) => ({ event: 'pty-output', payload: { id, data, units } })));
          else if (item.reply) settle(item.reply);
          else if (item.closed) {
            for (const [, waiter] of pending) waiter.reject('Bridge connection closed');
            pending.clear();
          }
        }
      } finally {
        worker.postMessage({ done: true });
      }
    };
    return {
      platform: 'browser',
      send(text) {
        worker.postMessage({ send: text });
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
