// A screenshot of a window of the private X server, as PNG: xwd takes it, we convert it.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { deflateSync } from 'node:zlib';

const run = promisify(execFile);

// Decodes an XWD dump of a 24- or 32-bit TrueColor window into {width, height, rgba}.
function decodeXwd(buf) {
  const u32 = (i) => buf.readUInt32BE(i * 4);
  const headerSize = u32(0);
  const width = u32(4);
  const height = u32(5);
  const bitsPerPixel = u32(11);
  const bytesPerLine = u32(12);
  const byteOrder = u32(7); // 0 = LSBFirst
  const colormapEntries = u32(19);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`unsupported depth ${bitsPerPixel}`);
  const data = headerSize + colormapEntries * 12;
  const step = bitsPerPixel / 8;
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const p = data + y * bytesPerLine + x * step;
      const [b, g, r] = byteOrder === 0 ? [buf[p], buf[p + 1], buf[p + 2]] : [buf[p + step - 1], buf[p + step - 2], buf[p + step - 3]];
      const o = (y * width + x) * 4;
      rgba[o] = r;
      rgba[o + 1] = g;
      rgba[o + 2] = b;
      rgba[o + 3] = 255;
    }
  }
  return { width, height, rgba };
}

function crc32(bytes) {
  let c = ~0;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

export function encodePng({ width, height, rgba }) {
  const chunk = (type, body) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type), body]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(typed));
    return Buffer.concat([len, typed, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// xwd walks the windows inside the one it dumps; a window that goes away during that walk (a
// tooltip, an input method's popup) fails the dump with BadWindow, and a second try sees the
// screen without it.
export async function xwdDump(display, target) {
  const options = { env: { ...process.env, DISPLAY: display }, encoding: 'buffer', maxBuffer: 64 << 20 };
  for (let attempt = 1; ; attempt++) {
    try {
      return decodeXwd((await run('xwd', ['-silent', ...target], options)).stdout);
    } catch (e) {
      if (attempt === 3 || !e.message.includes('BadWindow')) throw e;
    }
  }
}

export const captureWindow = (display, windowId) => xwdDump(display, ['-id', windowId]);

// How many distinct colours a region holds (a blank or unpainted window holds one or two).
export function distinctColours({ width, rgba }, { x, y, w, h }) {
  const seen = new Set();
  for (let j = y; j < y + h; j++) {
    for (let i = x; i < x + w; i++) {
      const o = (j * width + i) * 4;
      seen.add((rgba[o] << 16) | (rgba[o + 1] << 8) | rgba[o + 2]);
    }
  }
  return seen.size;
}
