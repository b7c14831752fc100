// The network graph with 300 servers and 600 services, in Chromium: the time of one simulation
// step (the force maths alone), and the live graph from activation to rest (frames drawn, time
// per frame), beside the frame interval of the same page doing nothing (the reference).
//
//   node bench/network_graph_bench.mjs [build-dir]
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launchBrowser, scratchHome, startServer } from '../tests/e2e/support/app.mjs';

const bin = `${resolve(process.argv[2] ?? 'build')}/tidecrest`;
const home = scratchHome('tidecrest-bench-');

// A first start creates the catalogue; then 12 groups, 300 servers, and per server one web and
// one database service, each web service related to the next two servers, go into the file.
let app = await startServer({ home, bin });
await app.stop();
const db = join(home, '.local/share/io.tidecrest.Tidecrest/servers.db');
execFileSync('sqlite3', [db, `
  DELETE FROM servers;
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 12)
  INSERT INTO groups (name, parent_id) SELECT 'zone-' || i, NULL FROM n;
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 300)
  INSERT INTO servers (name, host, port, user, auth_type, group_id)
    SELECT 'server-' || i, '10.1.' || (i / 250) || '.' || (i % 250), 22, 'ubuntu', 'password',
           CASE WHEN i % 13 = 0 THEN NULL ELSE (SELECT id FROM groups WHERE name = 'zone-' || (1 + i % 12)) END FROM n;
  INSERT INTO services (server_id, name, service_type, url) SELECT id, name || ' web', 'web', 'https://' || host FROM servers;
  INSERT INTO services (server_id, name, service_type, host, port) SELECT id, name || ' db', 'db', host, 5432 FROM servers;
  INSERT INTO service_related_servers (service_id, server_id)
    SELECT s.id, t.id FROM services s JOIN servers o ON o.id = s.server_id JOIN servers t
      ON t.id IN (SELECT id FROM servers WHERE id > o.id ORDER BY id LIMIT 2)
    WHERE s.service_type = 'web';
`]);

app = await startServer({ home, bin });
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.goto(app.url);
  await page.waitForSelector('#server-tree .tree-group-header', { timeout: 60000 });

  const figures = await page.evaluate(async () => {
    const model = await import('/catalogue/graph-model.js');
    const { state } = await import('/workspace/state.js');
    const { openNetworkTab } = await import('/workspace/panel-tabs.js');
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

    // Reference: the frame interval of this page with nothing to do.
    let last = await frame();
    const idle = [];
    for (let i = 0; i < 60; i++) {
      const t = await frame();
      idle.push(t - last);
      last = t;
    }

    // The force maths alone, on the catalogue's own graph, from the start to rest.
    const services = await window.__TIDECREST__.invoke('db_get_all_services');
    const { width, height } = document.querySelector('.pane-body').getBoundingClientRect();
    const { nodes, edges, byId } = model.buildGraph(state.servers, services, width, height);
    const links = model.resolveLinks(edges, byId);
    const sim = model.createSimulation(nodes, links, width, height);
    const steps = [];
    while (model.isSimulationRunning(sim)) {
      const t = performance.now();
      model.stepSimulation(sim);
      steps.push(performance.now() - t);
    }

    // The live graph, from activation until its frame loop ends (no frame asked for two
    // seconds). Animation frame callbacks are timed: each is one step and the drawing of the
    // moved nodes and lines, the page's own work in that frame.
    const svg = document.getElementById('network-svg');
    const ticks = [];
    const plainFrame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => plainFrame((t) => {
      const s = performance.now();
      cb(t);
      ticks.push({ at: s, work: performance.now() - s });
    });
    const live = async () => {
      ticks.length = 0;
      const start = performance.now();
      openNetworkTab();
      await new Promise((r) => {
        const poll = () => {
          if (svg.querySelector('.ng-node')) r();
          else setTimeout(poll, 5);
        };
        poll();
      });
      const shown = performance.now() - start;
      for (;;) {
        await new Promise((r) => setTimeout(r, 500));
        if (ticks.length > 0 && performance.now() - ticks[ticks.length - 1].at > 2000) break;
      }
      const intervals = ticks.slice(1).map((t, i) => t.at - ticks[i].at);
      return {
        shown,
        frames: ticks.length,
        work: median(ticks.map((t) => t.work)),
        frameMedian: median(intervals),
        toRest: ticks[ticks.length - 1].at - start,
      };
    };
    const asIs = await live();
    // The same with the panel's backdrop blur switched off: where the rest of a frame goes.
    (await import('/workspace/panel-tabs.js')).openServiceListTab();
    const noBlur = document.createElement('style');
    noBlur.textContent = '#network-panel { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }';
    document.head.appendChild(noBlur);
    const unblurred = await live();
    return {
      nodes: nodes.length,
      links: links.length,
      idleFrame: median(idle),
      steps: steps.length,
      stepMedian: median(steps),
      stepP90: [...steps].sort((a, b) => a - b)[Math.floor(steps.length * 0.9)],
      asIs,
      unblurred,
    };
  });
  const f = (v) => v.toFixed(1);
  const liveLine = (r) => `first drawing after ${f(r.shown)} ms; ${r.frames} frames to rest in ${f(r.toRest)} ms; `
    + `frame interval ${f(r.frameMedian)} ms, of which the page's own work ${f(r.work)} ms (medians)`;
  console.log(`network graph, ${figures.nodes} nodes, ${figures.links} lines`);
  console.log(`  reference, frame interval of the idle page: ${f(figures.idleFrame)} ms`);
  console.log(`  simulation step, maths alone: median ${f(figures.stepMedian)} ms, 90th percentile ${f(figures.stepP90)} ms, ${figures.steps} steps to rest`);
  console.log(`  live graph: ${liveLine(figures.asIs)}`);
  console.log(`  live graph without the panel's backdrop blur: ${liveLine(figures.unblurred)}`);
} finally {
  await browser.close();
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
