// The server tree with 10,000 servers in 200 nested groups: time from loadData to the drawn tree,
// beside the three catalogue commands alone (the loading part of it), in Chromium.
//
//   node bench/tree_bench.mjs [build-dir]
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser, scratchHome, startServer } from '../tests/e2e/support/app.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const home = scratchHome('tidecrest-bench-');

// A first start creates the catalogue; then the groups (every group after the tenth nested under
// an earlier one) and the servers go straight into the file.
let app = await startServer({ home, bin });
await app.stop();
const db = join(home, '.local/share/io.tidecrest.Tidecrest/servers.db');
execFileSync('sqlite3', [db, `
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 200)
  INSERT INTO groups (name, parent_id) SELECT 'group-' || i, NULL FROM n;
  UPDATE groups SET parent_id = (SELECT g2.id FROM groups g2 WHERE g2.name = 'group-' || ((CAST(substr(groups.name, 7) AS INTEGER) - 1) / 10))
    WHERE CAST(substr(name, 7) AS INTEGER) > 10;
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 10000)
  INSERT INTO servers (name, host, port, user, auth_type, group_id)
    SELECT 'server-' || i, '10.0.' || (i / 250) || '.' || (i % 250), 22, 'ubuntu', 'password',
           (SELECT id FROM groups WHERE name = 'group-' || (1 + i % 200)) FROM n;
`]);

app = await startServer({ home, bin });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(app.url);
  await page.waitForSelector('#server-tree .tree-group-header[data-group-id="null"]', { timeout: 60000 });
  const runs = await page.evaluate(async () => {
    const { loadData } = await import('/catalogue/data.js');
    const { buildServerTree } = await import('/catalogue/tree.js');
    const b = window.__TIDECREST__;
    const out = [];
    // Folded, as on a first start; then with every group open (all 10,000 rows drawn).
    const allOpen = {};
    for (let i = 0; i < 10; i++) {
      if (i === 5) {
        for (const g of await b.invoke('db_get_groups')) allOpen[g.id] = false;
        allOpen.ungrouped = false;
        localStorage.setItem('brinkhold_group_collapsed', JSON.stringify(allOpen));
      }
      let t = performance.now();
      await Promise.all([b.invoke('db_get_groups'), b.invoke('db_get_servers'), b.invoke('db_get_all_server_users')]);
      const commands = performance.now() - t;
      t = performance.now();
      await loadData();
      const loaded = performance.now() - t;
      t = performance.now();
      buildServerTree();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const drawn = performance.now() - t;
      out.push({ commands, loaded, drawn, rows: document.querySelectorAll('.tree-item').length });
    }
    return out;
  });
  const median = (list, k) => [...list.map((r) => r[k])].sort((a, b) => a - b)[2];
  const folded = runs.slice(0, 5);
  const open = runs.slice(5);
  console.log('server tree, 10,000 servers in 200 nested groups, median of 5');
  console.log(`  reference, the three commands alone: ${median(folded, 'commands').toFixed(0)} ms`);
  console.log(`  loadData: ${median(folded, 'loaded').toFixed(0)} ms`);
  console.log(`  drawing, groups folded (${folded[0].rows} rows drawn): ${median(folded, 'drawn').toFixed(0)} ms`);
  console.log(`  drawing, every group open (${open[0].rows} rows drawn): ${median(open, 'drawn').toFixed(0)} ms`);
} finally {
  await browser.close();
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
