// Reads what a window shows through `xwd` (X Window Dump), for checks of the window's colours.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Dumps the window `id` of `display`; resolves {width, height, pixel(x, y) -> [r, g, b]}.
export async function captureWindow(display, id) {
  const { stdout } = await run('xwd', ['-silent', '-id', id], {
    env: { ...process.env, DISPLAY: display },
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
  return parseXwd(stdout);
}

// The XWD header is 25 big-endian 32-bit fields, then the window name, then the colour map.
export function parseXwd(buf) {
  const field = (i) => buf.readUInt32BE(i * 4);
  const [headerSize, , , depth, width, height] = [0, 1, 2, 3, 4, 5].map(field);
  const byteOrder = field(7);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const [redMask, greenMask, blueMask] = [14, 15, 16].map(field);
  const colours = field(19);
  if (bitsPerPixel !== 32 || depth < 24) throw new Error(`unsupported dump: ${bitsPerPixel} bpp, depth ${depth}`);
  const data = headerSize + colours * 12;
  const channel = (value, mask) => {
    let shift = 0;
    while (((mask >>> shift) & 1) === 0) shift++;
    return (value & mask) >>> shift;
  };
  return {
    width,
    height,
    pixel(x, y) {
      const at = data + y * bytesPerLine + x * 4;
      const value = byteOrder === 0 ? buf.readUInt32LE(at) : buf.readUInt32BE(at);
      return [channel(value, redMask), channel(value, greenMask), channel(value, blueMask)];
    },
  };
}
