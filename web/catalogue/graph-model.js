// The network graph without a DOM: nodes and edges from the catalogue, the force simulation that
// settles them, the line ends, and the search index over the nodes.

export const GROUP_PALETTE = ['#7eaee8', '#87c98a', '#d4a84b', '#c792ea', '#56b6c2', '#e06c75', '#f0a05a', '#89ddff'];
export const UNGROUPED = '미분류';
export const WEB_COLOR = '#7eaee8';
export const OTHER_SERVICE_COLOR = '#d4a84b';
export const SERVER_BOX = { width: 108, height: 38 };
export const SERVICE_RADIUS = 26;
export const SEARCH_LIMIT = 20;
export const REST_ALPHA = 0.005;

const RING_SHARE = 0.3;
const SPAWN_SPREAD = 30;
const REPULSION = 2200;
const SPRING_LENGTH = 95;
const SPRING_STRENGTH = 0.05;
const GRAVITY = 0.006;
const DAMPING = 0.82;
const COOLING = 0.97;
const MARGIN = 60;
// Coincident nodes would divide by zero; they push apart as if a tenth of a unit lay between them.
const MIN_DISTANCE = 0.1;
// Lines into a service stop at its rim (radius + 2) so that the arrow head meets the circle.
const SERVICE_INSET = SERVICE_RADIUS + 2;
const NAME_LIMIT = 12;
const NAME_KEEP = 11;

export const serverNodeId = (serverId) => `s${serverId}`;
export const serviceNodeId = (serviceId) => `svc${serviceId}`;

const groupOf = (server) => server.group_name ?? UNGROUPED;

// One palette colour per distinct group name, in catalogue order, cycling after eight.
export function groupColors(servers) {
  const colors = new Map();
  for (const s of servers) {
    const g = groupOf(s);
    if (!colors.has(g)) colors.set(g, GROUP_PALETTE[colors.size % GROUP_PALETTE.length]);
  }
  return colors;
}

export function serviceSub(svc) {
  if (svc.url) return svc.url;
  if (!svc.host) return '';
  return svc.port == null ? svc.host : `${svc.host}:${svc.port}`;
}

// Service names longer than twelve characters keep eleven and an ellipsis; counted in code
// points, so that no emoji is cut in half.
export function shortenName(name) {
  const chars = [...String(name ?? '')];
  return chars.length > NAME_LIMIT ? `${chars.slice(0, NAME_KEEP).join('')}…` : chars.join('');
}

// Servers on a ring (the first at the top, the rest clockwise), each service near its server.
// `random` gives numbers in [0, 1).
export function buildGraph(servers, services, width, height, random = Math.random) {
  const cx = width / 2;
  const cy = height / 2;
  const radius = RING_SHARE * Math.min(width, height);
  const colors = groupColors(servers);
  const nodes = [];
  const byId = new Map();
  const add = (node) => {
    nodes.push(node);
    byId.set(node.id, node);
  };
  servers.forEach((s, i) => {
    const angle = (i / servers.length) * 2 * Math.PI - Math.PI / 2;
    add({
      id: serverNodeId(s.id), kind: 'server', label: s.name, sub: s.host, group: groupOf(s),
      color: colors.get(groupOf(s)), x: cx + radius * Math.cos(angle), y: cy + radius * Math.sin(angle),
      vx: 0, vy: 0, fixed: false, data: s,
    });
  });
  const edges = [];
  for (const svc of services) {
    const owner = byId.get(serverNodeId(svc.server_id));
    const id = serviceNodeId(svc.id);
    add({
      id, kind: 'service', label: svc.name, sub: serviceSub(svc), svcType: svc.service_type,
      color: svc.service_type === 'web' ? WEB_COLOR : OTHER_SERVICE_COLOR,
      x: (owner ? owner.x : cx) + (random() * 2 - 1) * SPAWN_SPREAD,
      y: (owner ? owner.y : cy) + (random() * 2 - 1) * SPAWN_SPREAD,
      vx: 0, vy: 0, fixed: false, data: svc,
    });
    edges.push({ from: serverNodeId(svc.server_id), to: id, kind: 'owns' });
    for (const rid of svc.related_server_ids ?? []) edges.push({ from: id, to: serverNodeId(rid), kind: 'related' });
  }
  return { nodes, edges, byId };
}

// The edges whose two ends exist, with the nodes themselves in place of their ids.
export function resolveLinks(edges, byId) {
  const links = [];
  for (const e of edges) {
    const source = byId.get(e.from);
    const target = byId.get(e.to);
    if (source && target) links.push({ edge: e, source, target });
  }
  return links;
}

export function createSimulation(nodes, links, width, height) {
  return { nodes, links, width, height, alpha: 1 };
}

export const isSimulationRunning = (sim) => sim.alpha > REST_ALPHA;

// One step of the simulation; a simulation at rest is left as it is.
export function stepSimulation(sim) {
  if (!isSimulationRunning(sim)) return;
  const { nodes, links, width, height, alpha } = sim;
  const n = nodes.length;
  for (let i = 0; i < n; i++) {
    const a = nodes[i];
    for (let j = i + 1; j < n; j++) {
      const b = nodes[j];
      const dx = b.x - a.x;
      const dy = b.y - a.y;
      const d = Math.sqrt(dx * dx + dy * dy) || MIN_DISTANCE;
      const f = REPULSION / (d * d);
      const fx = (f * dx) / d;
      const fy = (f * dy) / d;
      if (!a.fixed) {
        a.vx -= fx;
        a.vy -= fy;
      }
      if (!b.fixed) {
        b.vx += fx;
        b.vy += fy;
      }
    }
  }
  for (const { source, target } of links) {
    const dx = target.x - source.x;
    const dy = target.y - source.y;
    const d = Math.sqrt(dx * dx + dy * dy) || MIN_DISTANCE;
    const f = (d - SPRING_LENGTH) * SPRING_STRENGTH * alpha;
    const fx = (f * dx) / d;
    const fy = (f * dy) / d;
    if (!source.fixed) {
      source.vx += fx;
      source.vy += fy;
    }
    if (!target.fixed) {
      target.vx -= fx;
      target.vy -= fy;
    }
  }
  const cx = width / 2;
  const cy = height / 2;
  for (const node of nodes) {
    if (node.fixed) continue;
    node.vx = (node.vx + (cx - node.x) * GRAVITY * alpha) * DAMPING;
    node.vy = (node.vy + (cy - node.y) * GRAVITY * alpha) * DAMPING;
    node.x = Math.max(MARGIN, Math.min(width - MARGIN, node.x + node.vx));
    node.y = Math.max(MARGIN, Math.min(height - MARGIN, node.y + node.vy));
  }
  sim.alpha = alpha * COOLING;
}

// A line from the source's centre to the target's centre, or to the rim of a service target.
export function lineEnds(source, target) {
  const dx = target.x - source.x;
  const dy = target.y - source.y;
  let x2 = target.x;
  let y2 = target.y;
  if (target.kind === 'service') {
    const d = Math.sqrt(dx * dx + dy * dy);
    const keep = d > SERVICE_INSET ? (d - SERVICE_INSET) / d : 0;
    x2 = source.x + dx * keep;
    y2 = source.y + dy * keep;
  }
  return { x1: source.x, y1: source.y, x2, y2 };
}

export const roundTenth = (v) => Math.round(v * 10) / 10;

function searchType(node) {
  if (node.kind === 'server') return '서버';
  return node.svcType === 'web' ? '웹 서비스' : 'DB 서비스';
}

export function buildSearchIndex(nodes) {
  return nodes.map((node) => {
    const type = searchType(node);
    const entry = { id: node.id, kind: node.kind, label: node.label, sub: node.sub, group: node.group, type };
    entry.searchText = [type, node.label, node.sub, node.group, node.svcType]
      .filter((v) => v != null && v !== '')
      .join(' ')
      .toLowerCase();
    return entry;
  });
}

// The first twenty entries that contain the query, in index order; null for a blank query.
export function searchIndex(index, query) {
  const q = String(query ?? '').trim().toLowerCase();
  if (!q) return null;
  const found = [];
  for (const entry of index) {
    if (!entry.searchText.includes(q)) continue;
    found.push(entry);
    if (found.length === SEARCH_LIMIT) break;
  }
  return found;
}
