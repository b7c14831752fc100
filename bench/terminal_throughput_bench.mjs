// Terminal output through browser mode without a browser: `cat` of 200 MB of text in a terminal
// of the seeded local server, received over the bridge's WebSocket by a lean client that
// acknowledges every delivery as the page does, from the command to the last byte. Beside it, in
// the same run, the reference: a plain pseudo-terminal read loop, `script -qfc "cat FILE"
// /dev/null` with its output read as fast as node reads a pipe. A second terminal does the same
// with its output logged as plain text, to show what a session log costs. Rounds alternate
// between the three, so that the machine's drift falls on all alike; medians and ratios are
// printed.
//
// The client speaks the WebSocket protocol itself over a TCP socket (node 20 has no WebSocket
// client of its own), the smallest part of it the bridge needs: one handshake, masked text
// frames out, whole frames in.
//
//   node bench/terminal_throughput_bench.mjs [build-dir] [rounds]
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startServer } from '../tests/e2e/support/app.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const ROUNDS = Number(process.argv[3] ?? 5);
const LINES = 20_000_000; // 10 bytes a line: 200 MB
const TERMINAL = 1;
// The same terminal again with its output logged as plain text (escape sequences taken out).
const LOGGED = 2;
const OUTPUT_HEADER_BYTES = 16;

// Nine digits and a newline a line, written a million lines at a time.
function writeTextFile(path) {
  const fd = openSync(path, 'w');
  const perChunk = 1_000_000;
  const chunk = Buffer.alloc(perChunk * 10);
  for (let first = 1; first <= LINES; first += perChunk) {
    for (let i = 0; i < perChunk; i++) chunk.write(`${String(first + i).padStart(9, '0')}\n`, i * 10, 'latin1');
    writeSync(fd, chunk);
  }
  closeSync(fd);
}

// A WebSocket client over `net`, enough for the bridge: text frames out (masked, as a client
// must), text and binary frames in. `onText(string)` and `onBinary(Buffer)` get whole messages.
function openSocket({ port, path, onText, onBinary }) {
  return new Promise((resolveOpen, reject) => {
    const key = randomBytes(16).toString('base64');
    const accept = createHash('sha1').update(`${key}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
    const sock = connect(port, '127.0.0.1');
    sock.setNoDelay(true);
    let chunks = [];
    let held = 0;
    let upgraded = false;
    let fragments = null; // a message in several frames: [opcode, [payloads]]

    // The first `n` held bytes as one buffer, leaving the rest held.
    const take = (n) => {
      const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, held);
      const out = all.subarray(0, n);
      chunks = n < all.length ? [all.subarray(n)] : [];
      held -= n;
      return out;
    };
    const peek = (n) => (chunks[0].length >= n ? chunks[0] : Buffer.concat(chunks, held)).subarray(0, n);

    const sendFrame = (opcode, payload) => {
      const mask = randomBytes(4);
      const n = payload.length;
      const head = n < 126 ? Buffer.alloc(6) : n < 65536 ? Buffer.alloc(8) : Buffer.alloc(14);
      head[0] = 0x80 | opcode;
      if (n < 126) head[1] = 0x80 | n;
      else if (n < 65536) {
        head[1] = 0x80 | 126;
        head.writeUInt16BE(n, 2);
      } else {
        head[1] = 0x80 | 127;
        head.writeBigUInt64BE(BigInt(n), 2);
      }
      mask.copy(head, head.length - 4);
      const body = Buffer.from(payload);
      for (let i = 0; i < body.length; i++) body[i] ^= mask[i & 3];
      sock.write(Buffer.concat([head, body]));
    };

    const message = (opcode, payload) => {
      if (opcode === 1) onText(payload.toString('utf8'));
      else if (opcode === 2) onBinary(payload);
      else if (opcode === 9) sendFrame(10, payload);
      else if (opcode === 8) sock.end();
    };

    const readFrames = () => {
      for (;;) {
        if (held < 2) return;
        const head = peek(Math.min(held, 10));
        const fin = (head[0] & 0x80) !== 0;
        const opcode = head[0] & 0x0f;
        let length = head[1] & 0x7f;
        let at = 2;
        if (length === 126) {
          if (held < 4) return;
          length = head.readUInt16BE(2);
          at = 4;
        } else if (length === 127) {
          if (held < 10) return;
          length = Number(head.readBigUInt64BE(2));
          at = 10;
        }
        if (head[1] & 0x80) throw new Error('the server masked a frame');
        if (held < at + length) return;
        const payload = take(at + length).subarray(at);
        if (opcode >= 8) message(opcode, payload);
        else if (opcode !== 0 && fin) message(opcode, payload);
        else if (opcode !== 0) fragments = [opcode, [payload]];
        else {
          fragments[1].push(payload);
          if (fin) {
            message(fragments[0], Buffer.concat(fragments[1]));
            fragments = null;
          }
        }
      }
    };

    sock.on('connect', () => {
      sock.write(
        `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
          `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
      );
    });
    sock.on('data', (data) => {
      chunks.push(data);
      held += data.length;
      if (!upgraded) {
        const all = take(held);
        const end = all.indexOf('\r\n\r\n');
        if (end < 0) {
          chunks = [all];
          held = all.length;
          return;
        }
        const response = all.subarray(0, end).toString('latin1');
        if (!/^HTTP\/1\.1 101/.test(response) || !response.includes(accept)) {
          reject(new Error(`WebSocket refused: ${response.split('\r\n')[0]}`));
          sock.destroy();
          return;
        }
        upgraded = true;
        chunks = end + 4 < all.length ? [all.subarray(end + 4)] : [];
        held = all.length - end - 4;
        resolveOpen({ sendText: (text) => sendFrame(1, Buffer.from(text)), close: () => sock.end() });
      }
      readFrames();
    });
    sock.on('error', reject);
  });
}

// The bridge as the page's worker and page use it: requests answered by id, output frames split
// into their pieces, each delivery's units acknowledged per terminal once it is taken.
async function openBridge(app) {
  const waiting = new Map();
  let nextId = 1;
  let onOutput = () => {};
  const unacked = new Map();
  let bridge;
  const socket = await openSocket({
    port: app.port,
    path: `/bridge?token=${app.token}&page=${randomBytes(16).toString('hex')}`,
    onText(text) {
      const frame = JSON.parse(text);
      if (Array.isArray(frame) || !('id' in frame)) return;
      const waiter = waiting.get(frame.id);
      if (!waiter) return;
      waiting.delete(frame.id);
      if ('ok' in frame) waiter.resolve(frame.ok);
      else waiter.reject(new Error(frame.err));
    },
    onBinary(frame) {
      for (let at = 0; at < frame.length; ) {
        const id = Number(frame.readBigInt64LE(at));
        const units = frame.readUInt32LE(at + 8);
        const length = frame.readUInt32LE(at + 12);
        const bytes = frame.subarray(at + OUTPUT_HEADER_BYTES, at + OUTPUT_HEADER_BYTES + length);
        at += OUTPUT_HEADER_BYTES + length;
        onOutput(id, bytes);
        unacked.set(id, (unacked.get(id) ?? 0) + units);
      }
      for (const [id, count] of unacked) bridge.send('ack_terminal_output', { id, count });
      unacked.clear();
    },
  });
  bridge = {
    send(command, args) {
      socket.sendText(JSON.stringify({ invoke: command, id: nextId++, args }));
    },
    invoke(command, args) {
      const id = nextId++;
      const reply = new Promise((ok, fail) => waiting.set(id, { resolve: ok, reject: fail }));
      socket.sendText(JSON.stringify({ invoke: command, id, args }));
      return reply;
    },
    set onOutput(fn) {
      onOutput = fn;
    },
    close: () => socket.close(),
  };
  return bridge;
}

// Resolves once `terminal` has printed nothing for `quietMs`.
function quiet(bridge, quietMs) {
  return new Promise((done) => {
    let timer = setTimeout(done, quietMs);
    bridge.onOutput = () => {
      clearTimeout(timer);
      timer = setTimeout(done, quietMs);
    };
  });
}

// One `cat` in the terminal: bytes received from the command until the end mark, and the time.
function catInTerminal(bridge, file, round, terminal = TERMINAL) {
  // The shell works out the mark, so the echoed command line does not end the wait.
  const mark = Buffer.from(`BENCH-${round + 1}-END`);
  return new Promise((done) => {
    let bytes = 0;
    let tail = Buffer.alloc(0);
    const t0 = performance.now();
    bridge.onOutput = (id, piece) => {
      if (id !== terminal) return;
      bytes += piece.length;
      // The mark is followed by the prompt only: the end of what came is enough to look at.
      tail = Buffer.concat([tail, piece.subarray(-256)]).subarray(-256);
      if (tail.includes(mark)) {
        bridge.onOutput = () => {};
        done({ bytes, ms: performance.now() - t0 });
      }
    };
    bridge.send('write_to_server', { id: terminal, data: `cat ${file}; echo BENCH-$((${round}+1))-END\n` });
  });
}

// The reference: `cat` in a pseudo-terminal of `script`, its output read as it comes.
function catInScript(file) {
  return new Promise((done, fail) => {
    const t0 = performance.now();
    const child = spawn('script', ['-qfc', `cat ${file}`, '/dev/null'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let bytes = 0;
    child.stdout.on('data', (d) => (bytes += d.length));
    child.stdout.on('end', () => done({ bytes, ms: performance.now() - t0 }));
    child.on('error', fail);
  });
}

const dir = mkdtempSync(join(tmpdir(), 'tidecrest-bench-'));
const file = join(dir, 'out.txt');
writeTextFile(file);
const app = await startServer({ bin });
let bridge;
try {
  bridge = await openBridge(app);
  const prompt = quiet(bridge, 500);
  const connect = (id) =>
    bridge.invoke('connect_server', {
      id,
      host: '127.0.0.1',
      port: 22,
      user: 'local',
      authType: 'password',
      password: null,
      keyPath: null,
      tunnelEnabled: false,
      tunnelHost: null,
      tunnelPort: null,
      tunnelUser: null,
      tunnelAuthType: null,
      tunnelPassword: null,
      tunnelKeyPath: null,
      cols: 120,
      rows: 40,
    });
  await bridge.invoke('terminal_log_start', { id: LOGGED, serverName: 'bench', style: 'plain', timestamps: false });
  await connect(TERMINAL);
  await connect(LOGGED);
  await prompt;

  const mbps = ({ bytes, ms }) => bytes / ms / 1000;
  const results = { terminal: [], reference: [], logged: [] };
  // One untimed round of each first, so that both run with the file cached and the code warm.
  for (let round = 0; round <= ROUNDS; round++) {
    const reference = await catInScript(file);
    const terminal = await catInTerminal(bridge, file, round);
    await quiet(bridge, 200);
    const logged = await catInTerminal(bridge, file, round, LOGGED);
    await quiet(bridge, 200);
    if (round === 0) continue;
    results.reference.push(mbps(reference));
    results.terminal.push(mbps(terminal));
    results.logged.push(mbps(logged));
    console.log(
      `  round ${round}: terminal ${mbps(terminal).toFixed(1)} MB/s (${(terminal.bytes / 1e6).toFixed(0)} MB), ` +
        `reference ${mbps(reference).toFixed(1)} MB/s (${(reference.bytes / 1e6).toFixed(0)} MB), ` +
        `ratio ${(mbps(terminal) / mbps(reference)).toFixed(2)}; logged ${mbps(logged).toFixed(1)} MB/s`,
    );
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const t = median(results.terminal);
  const r = median(results.reference);
  const list = (xs) => xs.map((x) => x.toFixed(1)).join(', ');
  // The machine's speed drifts between rounds; each round's two figures are taken back to back,
  // so the median of the rounds' own ratios is the steadier comparison.
  const paired = median(results.terminal.map((x, i) => x / results.reference[i]));
  console.log(`terminal output through browser mode, cat of 200 MB of text, median of ${ROUNDS} after a warm-up round`);
  console.log(`  terminal over the bridge, acknowledging client: ${t.toFixed(1)} MB/s   [${list(results.terminal)}]`);
  console.log(`  reference, plain pty read loop (script -qfc cat): ${r.toFixed(1)} MB/s   [${list(results.reference)}]`);
  console.log(`  ratio of the medians: ${(t / r).toFixed(2)}; median of each round's ratio: ${paired.toFixed(2)} (target at least 0.9)`);
  const logged = median(results.logged);
  const loggedPaired = median(results.logged.map((x, i) => x / results.terminal[i]));
  console.log(`  the same terminal logging plain text: ${logged.toFixed(1)} MB/s   [${list(results.logged)}]`);
  console.log(`  logged against not logged, median of each round's ratio: ${loggedPaired.toFixed(2)} (target at least 0.95)`);
  await bridge.invoke('disconnect_server', { id: TERMINAL });
  await bridge.invoke('disconnect_server', { id: LOGGED });
} finally {
  bridge?.close();
  await app.stop();
  // The shell may still be writing its history into the scratch home as the program ends.
  rmSync(app.home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  rmSync(dir, { recursive: true, force: true });
}
