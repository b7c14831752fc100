// Run in a terminal: puts it in raw mode and records every byte the terminal sends, in segments.
// Ctrl-] (0x1d) closes a segment (DIR/N.bin, counting from 1); Ctrl-\ (0x1c) ends the recorder.
// Once ready it writes DIR/ready.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
mkdirSync(dir, { recursive: true });
let segment = 1;
let bytes = [];
process.stdin.setRawMode(true);
process.stdin.on('data', (chunk) => {
  for (const b of chunk) {
    if (b === 0x1c) {
      process.stdin.setRawMode(false);
      process.exit(0);
    }
    if (b === 0x1d) {
      writeFileSync(join(dir, `${segment}.bin`), Buffer.from(bytes));
      process.stdout.write(`\r\n[segment ${segment}]\r\n`);
      segment += 1;
      bytes = [];
    } else {
      bytes.push(b);
    }
  }
});
process.stdout.write('[recording]\r\n');
writeFileSync(join(dir, 'ready'), '');
