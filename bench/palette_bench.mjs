// The quick-connect box with 10,000 servers in the catalogue: time from the key to the drawn
// list, for opening it (Ctrl+K) and for each typed letter, beside the same wait for a frame with
// nothing to draw (the floor any key-to-screen time stands on), in Chromium.
//
//   node bench/palette_bench.mjs [build-dir]
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser, scratchHome, startServer } from '../tests/e2e/support/app.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const home = scratchHome('tidecrest-bench-');

let app = await startServer({ home, bin });
await app.stop();
const db = join(home, '.local/share/io.tidecrest.Tidecrest/servers.db');
execFileSync('sqlite3', [db, `
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 100)
  INSERT INTO groups (name, parent_id) SELECT '그룹-' || i, NULL FROM n;
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 10000)
  INSERT INTO servers (name, host, port, user, auth_type, group_id)
    SELECT CASE WHEN i % 2 = 0 THEN 'server-' || i ELSE '운영 서버 ' || i END,
           '10.0.' || (i / 250) || '.' || (i % 250), 22, 'ubuntu', 'password',
           (SELECT id FROM groups WHERE name = '그룹-' || (1 + i % 100)) FROM n;
`]);

app = await startServer({ home, bin });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(app.url);
  await page.waitForSelector('#server-tree .tree-group-header[data-group-id="null"]', { timeout: 60000 });
  const runs = await page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const key = (target, init) => target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    // The list laid out: what the key costs before the browser paints it in its next frame.
    const laidOut = () => document.getElementById('palette-list').offsetHeight;
    const out = { floor: [], open: [], openFrame: [], letter: [], letterFrame: [], rows: 0 };
    for (let i = 0; i < 7; i++) {
      let t = performance.now();
      await frame();
      out.floor.push(performance.now() - t);

      document.getElementById('server-tree').focus();
      t = performance.now();
      key(document.body, { key: 'k', code: 'KeyK', ctrlKey: true });
      laidOut();
      out.open.push(performance.now() - t);
      await frame();
      out.openFrame.push(performance.now() - t);

      // "운영 9" one letter at a time, as typed: each letter narrows the list again.
      const input = document.getElementById('palette-input');
      for (const text of ['운', '운영', '운영 ', '운영 9']) {
        t = performance.now();
        input.value = text;
        input.dispatchEvent(new Event('input'));
        laidOut();
        out.letter.push(performance.now() - t);
        await frame();
        out.letterFrame.push(performance.now() - t);
      }
      out.rows = document.querySelectorAll('#palette-list .palette-row').length;
      key(input, { key: 'Escape', code: 'Escape' });
      await frame();
    }
    return out;
  });
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log('quick connect, 10,000 servers in 100 groups, median of 7 runs (target: 50 ms from the key)');
  console.log(`  reference, the wait for a frame with nothing to draw: ${ms(median(runs.floor))}`);
  console.log(`  Ctrl+K to the laid-out list: first ${ms(runs.open[0])}, then ${ms(median(runs.open))}; to the next frame ${ms(median(runs.openFrame))}`);
  console.log(`  a typed letter to the laid-out list: ${ms(median(runs.letter))}; to the next frame ${ms(median(runs.letterFrame))} (${runs.rows} rows shown at the end)`);
} finally {
  await browser.close();
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
