import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  GROUP_PALETTE, buildGraph, buildSearchIndex, createSimulation, isSimulationRunning, lineEnds, resolveLinks,
  searchIndex, serviceSub, shortenName, stepSimulation,
} from '../../web/catalogue/graph-model.js';

const server = (id, name, group = null, host = `${name}.lan`) => ({ id, name, host, group_name: group });
const service = (id, serverId, name, type, extra = {}) => ({
  id, server_id: serverId, name, service_type: type, url: null, host: null, port: null, related_server_ids: [], ...extra,
});

test('service names: more than twelve characters keep eleven and an ellipsis', () => {
  for (const [name, shown] of [
    ['abcdefghijklm', 'abcdefghijk…'],
    ['abcdefghijkl', 'abcdefghijkl'],
    ['', ''],
    ['메인홈페이지관리자콘솔서버', '메인홈페이지관리자콘솔…'],
    ['😀😀😀😀😀😀😀😀😀😀😀😀😀', '😀😀😀😀😀😀😀😀😀😀😀…'],
  ]) {
    assert.equal(shortenName(name), shown, name);
  }
});

test('a service\'s sub text: its URL, else host and port, else nothing', () => {
  assert.equal(serviceSub({ url: 'https://a.example', host: 'h', port: 1 }), 'https://a.example');
  assert.equal(serviceSub({ url: '', host: 'db.lan', port: 3306 }), 'db.lan:3306');
  assert.equal(serviceSub({ url: null, host: 'db.lan', port: null }), 'db.lan');
  assert.equal(serviceSub({ url: null, host: null, port: 5432 }), '');
});

test('search index: type texts, servers first, "db" finds every non-web service', () => {
  const { nodes } = buildGraph(
    [server(1, 'Alpha', 'prod'), server(2, 'dbhost')],
    [
      service(10, 1, 'Shop', 'web', { url: 'https://shop.example' }),
      service(11, 1, 'Cache', 'etc'),
      service(12, 2, 'Tomcat', 'was', { host: '10.0.0.5', port: 8080 }),
      service(13, 2, 'Pg', 'db'),
    ],
    800, 600,
  );
  const index = buildSearchIndex(nodes);
  assert.deepEqual(index.map((e) => [e.id, e.type]), [
    ['s1', '서버'], ['s2', '서버'], ['svc10', '웹 서비스'], ['svc11', 'DB 서비스'], ['svc12', 'DB 서비스'], ['svc13', 'DB 서비스'],
  ]);
  assert.equal(index[0].searchText, '서버 alpha alpha.lan prod');
  assert.equal(index[1].searchText, '서버 dbhost dbhost.lan 미분류');
  assert.equal(index[4].searchText, 'db 서비스 tomcat 10.0.0.5:8080 was');

  assert.deepEqual(searchIndex(index, '  DB ').map((e) => e.id), ['s2', 'svc11', 'svc12', 'svc13']);
  assert.deepEqual(searchIndex(index, 'shop.example').map((e) => e.id), ['svc10']);
  assert.deepEqual(searchIndex(index, 'nothing like it'), []);
  assert.equal(searchIndex(index, '   '), null);
});

test('a query matching 25 nodes lists the first 20 in index order', () => {
  const servers = Array.from({ length: 25 }, (_, i) => server(i + 1, `node-${i + 1}`));
  const index = buildSearchIndex(buildGraph(servers, [], 800, 600).nodes);
  assert.deepEqual(searchIndex(index, 'node').map((e) => e.label), servers.slice(0, 20).map((s) => s.name));
});

test('servers sit on a ring from the top, clockwise; services start near their server', () => {
  const near = (a, b) => Math.abs(a - b) < 1e-9;
  const [single] = buildGraph([server(1, 'only')], [], 1000, 600).nodes;
  assert.ok(near(single.x, 500) && near(single.y, 300 - 0.3 * 600), `${single.x},${single.y}`);

  const { nodes, edges, byId } = buildGraph(
    [server(1, 'a'), server(2, 'b'), server(3, 'c'), server(4, 'd')],
    [service(7, 2, 'svc', 'db', { related_server_ids: [3, 99] }), service(8, 42, 'orphan', 'web')],
    800, 800,
  );
  const ring = nodes.slice(0, 4).map((n) => [Math.round(n.x), Math.round(n.y)]);
  assert.deepEqual(ring, [[400, 160], [640, 400], [400, 640], [160, 400]]);
  const svc = byId.get('svc7');
  assert.ok(Math.abs(svc.x - 640) <= 30 && Math.abs(svc.y - 400) <= 30);
  const orphan = byId.get('svc8');
  assert.ok(Math.abs(orphan.x - 400) <= 30 && Math.abs(orphan.y - 400) <= 30, 'a service of an unknown server starts at the centre');
  assert.deepEqual(edges, [
    { from: 's2', to: 'svc7', kind: 'owns' },
    { from: 'svc7', to: 's3', kind: 'related' },
    { from: 'svc7', to: 's99', kind: 'related' },
    { from: 's42', to: 'svc8', kind: 'owns' },
  ]);
  assert.deepEqual(resolveLinks(edges, byId).map((l) => `${l.source.id}>${l.target.id}`), ['s2>svc7', 'svc7>s3']);
});

test('group colours follow catalogue order, ungrouped servers count as one group, and cycle after eight', () => {
  const servers = ['g1', null, 'g1', 'g2', 'g3', 'g4', 'g5', 'g6', 'g7', 'g8'].map((g, i) => server(i + 1, `s${i}`, g));
  const colors = buildGraph(servers, [service(1, 1, 'w', 'web'), service(2, 1, 'x', 'was')], 500, 500).nodes.map((n) => n.color);
  assert.deepEqual(colors.slice(0, 10), [...GROUP_PALETTE.slice(0, 2), GROUP_PALETTE[0], ...GROUP_PALETTE.slice(2), GROUP_PALETTE[0]]);
  assert.deepEqual(colors.slice(10), ['#7eaee8', '#d4a84b']);
});

test('the simulation rests after 174 steps, inside the margins, leaving a held node where it is', () => {
  const servers = Array.from({ length: 6 }, (_, i) => server(i + 1, `s${i}`));
  const services = [service(1, 1, 'a', 'web', { related_server_ids: [2, 3] }), service(2, 1, 'b', 'db'), service(3, 4, 'c', 'etc')];
  const { nodes, edges, byId } = buildGraph(servers, services, 900, 500, () => 0.5);
  // Two nodes on the same spot must push apart rather than turn into NaN.
  Object.assign(byId.get('svc2'), { x: byId.get('svc1').x, y: byId.get('svc1').y });
  const held = Object.assign(byId.get('s5'), { x: 5, y: 7, fixed: true });
  const sim = createSimulation(nodes, resolveLinks(edges, byId), 900, 500);
  let steps = 0;
  while (isSimulationRunning(sim)) {
    stepSimulation(sim);
    steps++;
  }
  assert.equal(steps, 174);
  assert.deepEqual([held.x, held.y], [5, 7]);
  for (const n of nodes.filter((x) => !x.fixed)) {
    assert.ok(n.x >= 60 && n.x <= 840 && n.y >= 60 && n.y <= 440, `${n.id} at ${n.x},${n.y}`);
  }
  const before = nodes.map((n) => [n.x, n.y]);
  stepSimulation(sim);
  assert.deepEqual(nodes.map((n) => [n.x, n.y]), before, 'a simulation at rest moves nothing');
});

test('lines into a service stop at its rim; lines into a server reach its centre', () => {
  const a = { kind: 'server', x: 0, y: 0 };
  assert.deepEqual(lineEnds(a, { kind: 'service', x: 100, y: 0 }), { x1: 0, y1: 0, x2: 72, y2: 0 });
  assert.deepEqual(lineEnds(a, { kind: 'server', x: 30, y: 40 }), { x1: 0, y1: 0, x2: 30, y2: 40 });
  assert.deepEqual(lineEnds(a, { kind: 'service', x: 10, y: 0 }), { x1: 0, y1: 0, x2: 0, y2: 0 });
});
