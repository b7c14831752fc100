// The network graph as a user meets it: opened from the service list, servers and services drawn
// with their links and legend, found by search, dragged, and still once another tab is shown.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { invoke } from './support/page.mjs';

const nodeSel = (id) => `#network-svg .ng-node[data-node-id="${id}"]`;

// Where a node is drawn and where a line starts, as "x,y", read from the page's attributes.
function drawnPlaces() {
  window.nodeAt = (g) => {
    const m = /translate\(\s*([-\d.e]+)[\s,]+([-\d.e]+)\s*\)/.exec(g.getAttribute('transform'));
    return `${Number(m[1])},${Number(m[2])}`;
  };
  window.lineStart = (l) => `${Number(l.getAttribute('x1'))},${Number(l.getAttribute('y1'))}`;
}

// Node id → [x, y] as drawn.
const nodePositions = (page) => page.evaluate(() => Object.fromEntries(
  [...document.querySelectorAll('#network-svg .ng-node')].map((g) => [g.dataset.nodeId, window.nodeAt(g).split(',').map(Number)]),
));

const frames = (page, n) => page.evaluate(async (count) => {
  for (let i = 0; i < count; i++) await new Promise((r) => requestAnimationFrame(r));
}, n);

describe('network graph', () => {
  let app;
  let browser;
  let page;
  const ids = {};

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.addInitScript(drawnPlaces);
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');

    await invoke(page, 'db_add_group', { name: 'prod' });
    const prod = (await invoke(page, 'db_get_groups')).find((g) => g.name === 'prod');
    const addServer = async (name, groupId) => {
      await invoke(page, 'db_add_server', {
        server: { name, host: `${name}.lan`, port: 22, user: 'ops', auth_type: 'password', password: 'pw', group_id: groupId },
      });
      return (await invoke(page, 'db_get_servers')).find((s) => s.name === name).id;
    };
    ids.web = await addServer('web-1', prod.id);
    ids.db = await addServer('db-1', prod.id);
    ids.misc = await addServer('misc', null);
    const addService = async (service, related = []) => {
      const svc = await invoke(page, 'db_add_service', { service });
      await invoke(page, 'db_set_service_related_servers', { serviceId: svc.id, serverIds: related });
      return svc.id;
    };
    ids.shop = await addService(
      { serverId: ids.web, name: 'Shop frontend', serviceType: 'web', url: 'https://shop.example' }, [ids.db, ids.misc]);
    ids.pg = await addService({ serverId: ids.db, name: 'Postgres', serviceType: 'db', host: 'db-1.lan', port: 5432 });
    ids.tomcat = await addService({ serverId: ids.misc, name: 'Tomcat', serviceType: 'was', host: 'misc.lan', port: 8080 });
    ids.cron = await addService({ serverId: ids.misc, name: 'Cron', serviceType: 'etc' });
    ids.servers = (await invoke(page, 'db_get_servers')).map((s) => s.id);
    await page.reload();
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');

    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("서비스 전체 목록")');
    await page.click('#svclp-graph');
    await page.waitForSelector(nodeSel(`svc${ids.cron}`));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('every server and service is a node, linked by owns and related lines, with the legend', async () => {
    const nodeIds = await page.$$eval('#network-svg .ng-node', (els) => els.map((e) => e.dataset.nodeId));
    assert.deepEqual(nodeIds.sort(), [
      ...ids.servers.map((id) => `s${id}`), ...[ids.shop, ids.pg, ids.tomcat, ids.cron].map((id) => `svc${id}`),
    ].sort());

    const lines = await page.$$eval('#network-svg .ng-edges line', (els) => els.map((l) => ({
      marker: l.getAttribute('marker-end'),
      dash: l.getAttribute('stroke-dasharray'),
    })));
    assert.equal(lines.filter((l) => l.marker === 'url(#arrowhead)' && !l.dash).length, 4, 'one owns line per service');
    assert.equal(lines.filter((l) => l.marker === 'url(#arrowhead-rel)' && l.dash === '5,3').length, 2, 'one dashed line per related server');
    assert.equal(await page.locator('#network-svg marker#arrowhead polygon').getAttribute('points'), '0 0, 6 2, 0 4');

    // Lines start where their source is drawn, in the same frame.
    const { pos, starts } = await page.evaluate(() => {
      const p = {};
      for (const g of document.querySelectorAll('#network-svg .ng-node')) p[g.dataset.nodeId] = window.nodeAt(g);
      const s = [...document.querySelectorAll('#network-svg .ng-edges line')].map(window.lineStart);
      return { pos: p, starts: s };
    });
    const drawnAt = new Set(Object.values(pos));
    for (const s of starts) assert.ok(drawnAt.has(s), `a line starts at ${s}, where no node is`);

    assert.equal(await page.textContent(`${nodeSel(`svc${ids.shop}`)} .ng-svc-name`), 'Shop fronte…');
    assert.equal(await page.textContent(`${nodeSel(`s${ids.web}`)} .ng-group`), 'prod');
    assert.equal(await page.textContent(`${nodeSel(`s${ids.misc}`)} .ng-group`), '미분류');
    assert.deepEqual(await page.locator('#network-panel .ng-legend .ng-legend-row').allTextContents(),
      ['서버', '웹 서비스', 'DB 서비스', '관련 서버']);
  });

  test('search lists matches, Enter or a click blinks the node; nothing found says so', async () => {
    await page.fill('#network-search-input', 'DB');
    const rows = await page.locator('#network-search-results .network-search-result').evaluateAll((els) =>
      els.map((e) => [e.dataset.nodeId, e.querySelector('.nsr-kind').textContent]));
    const svc = (id) => [`svc${id}`, '서비스'];
    // Services come in the catalogue's order: by server name, then by service name.
    assert.deepEqual(rows, [[`s${ids.db}`, '서버'], svc(ids.pg), svc(ids.cron), svc(ids.tomcat)]);

    await page.click(`.network-search-result[data-node-id="svc${ids.tomcat}"]`);
    assert.equal(await page.inputValue('#network-search-input'), 'Tomcat');
    assert.ok(await page.isHidden('#network-search-results'));
    const tomcat = page.locator(nodeSel(`svc${ids.tomcat}`));
    assert.ok(await tomcat.evaluate((el) => el.classList.contains('blinking')
      && el.getAnimations().some((a) => a.animationName === 'ng-blink')));

    await page.fill('#network-search-input', 'shop.example');
    await page.press('#network-search-input', 'Enter');
    const shop = page.locator(nodeSel(`svc${ids.shop}`));
    assert.ok(await shop.evaluate((el) => el.classList.contains('blinking')));
    await waitFor(() => shop.evaluate((el) => !el.classList.contains('blinking')), 'the blink to end');

    await page.fill('#network-search-input', 'no such node');
    assert.equal(await page.textContent('#network-search-results'), '검색 결과가 없습니다.');
    await page.press('#network-search-input', 'Escape');
    assert.ok(await page.isHidden('#network-search-results'));
    await page.fill('#network-search-input', 'web');
    assert.ok(await page.isVisible('#network-search-results'));
    await page.mouse.click(700, 700);
    assert.ok(await page.isHidden('#network-search-results'), 'a click elsewhere hides the results');
    await page.fill('#network-search-input', '');
  });

  // The simulation may still be running: clicks go to where a node is drawn at that moment
  // (force) instead of waiting for it to stand still, and the drag is checked at each move,
  // before any frame of the simulation could redraw the lines.
  test('a dragged node and its lines follow the pointer at every move; secondary clicks open the node menus', async () => {
    const id = `s${ids.misc}`;
    await page.evaluate((nodeId) => {
      const checks = [];
      window.dragChecks = checks;
      let lines = [];
      const at = window.nodeAt;
      const node = () => document.querySelector(`#network-svg .ng-node[data-node-id="${nodeId}"]`);
      const starts = window.lineStart;
      // Capture on the window runs before the node's own handler; a move listener on the window
      // runs after the graph's listener on the document.
      window.addEventListener('pointerdown', () => {
        lines = [...document.querySelectorAll('#network-svg .ng-edges line')].filter((l) => starts(l) === at(node()));
      }, { capture: true, once: true });
      window.addEventListener('pointermove', () => {
        if (document.getElementById('network-panel').classList.contains('ng-dragging')) {
          checks.push({ node: at(node()), lines: lines.map(starts) });
        }
      });
    }, id);
    const box = await page.locator(`${nodeSel(id)} rect:nth-of-type(2)`).boundingBox();
    const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    // Held, the node no longer moves with the simulation.
    const [x0, y0] = (await nodePositions(page))[id];
    await page.mouse.move(start.x - 120, start.y + 70, { steps: 4 });
    const [x1, y1] = (await nodePositions(page))[id];
    assert.ok(Math.abs(x1 - (x0 - 120)) <= 0.2 && Math.abs(y1 - (y0 + 70)) <= 0.2, `node at ${x1},${y1}, from ${x0},${y0}`);
    const checks = await page.evaluate(() => window.dragChecks);
    assert.equal(checks.length, 4);
    for (const c of checks) {
      assert.deepEqual(c.lines, [c.node, c.node], 'both lines of the dragged server start at it');
    }
    assert.notEqual(checks[0].node, checks[3].node);
    await page.mouse.up();
    assert.equal(await page.locator('#network-panel.ng-dragging').count(), 0);

    await page.click(nodeSel(`s${ids.db}`), { button: 'right', force: true });
    await page.waitForSelector('#context-menu:not(.hidden) .context-item:has-text("터미널 연결")');
    // A click outside the menu closes it: on the status bar, which no menu reaches.
    await page.click('.statusbar');
    assert.ok(await page.isHidden('#context-menu'));
    await page.click(nodeSel(`svc${ids.shop}`), { button: 'right', force: true });
    await page.waitForSelector('#web-svc-context-menu:not(.hidden)');
    await page.keyboard.press('Escape');
    await page.click(nodeSel(`svc${ids.pg}`), { button: 'right', force: true });
    assert.ok(await page.isHidden('#web-svc-context-menu'), 'a database service has no web menu');
  });

  test('the simulation runs while the graph is shown and stops when another tab is activated', async () => {
    // Activating the graph draws it afresh and starts the simulation again.
    await page.click('.tab:has-text("네트워크")');
    await page.waitForSelector(nodeSel(`svc${ids.cron}`));
    const a = await nodePositions(page);
    await frames(page, 2);
    const b = await nodePositions(page);
    assert.notDeepEqual(a, b, 'the nodes move while the graph is shown');

    await page.click('.tab-services-tab');
    const c = await nodePositions(page);
    await frames(page, 10);
    assert.deepEqual(await nodePositions(page), c, 'nothing moves behind another tab');
  });

  test('an empty catalogue says so, and every search finds nothing', async () => {
    for (const id of ids.servers) await invoke(page, 'db_delete_server', { id });
    await page.reload();
    await page.waitForSelector('#status-left:has-text("서버 0개")');
    await page.click('#btn-sidebar-menu');
    await page.click('#sidebar-menu .context-item:has-text("서비스 전체 목록")');
    await page.click('#svclp-graph');
    await page.waitForSelector('#network-svg text');
    assert.equal(await page.textContent('#network-svg'), '서버 데이터가 없습니다.');
    assert.equal(await page.locator('#network-svg .ng-node').count(), 0);
    await page.fill('#network-search-input', 'a');
    assert.equal(await page.textContent('#network-search-results'), '검색 결과가 없습니다.');
  });
});
