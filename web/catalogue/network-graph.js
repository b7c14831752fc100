// The network graph tab: every server and service of the catalogue as a node, settled by a short
// force simulation that runs only while the tab is shown; nodes can be dragged, searched for and
// made to blink.
import { invoke } from '../workspace/bridge-client.js';
import { dragSession } from '../workspace/gestures.js';
import { esc } from '../workspace/helpers.js';
import { state } from '../workspace/state.js';
import { panelTab, tabs } from '../workspace/tabs.js';
import {
  OTHER_SERVICE_COLOR, SERVER_BOX, SERVICE_RADIUS, WEB_COLOR, buildGraph, buildSearchIndex, createSimulation,
  isSimulationRunning, lineEnds, resolveLinks, roundTenth, searchIndex, shortenName, stepSimulation,
} from './graph-model.js';
import { catalogueHooks } from './hooks.js';
import { showServerMenu } from './tree.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const BLINK_MS = 3200;
const EDGE_STYLE = {
  owns: { stroke: '#3a3a3a', width: '1.5', marker: 'arrowhead' },
  related: { stroke: '#c792ea', width: '1.2', marker: 'arrowhead-rel', dash: '5,3' },
};

let networkAnimFrame = null;
let networkSearchIndex = [];
let networkNodeEls = new Map();
let networkBlinkTimer = null;
// The drawing on screen: its simulation, the node and line views, and per node the lines that
// end at it.
let drawing = null;
// Each rendering is numbered, so that one overtaken while it waited for the services draws nothing.
let renderSerial = 0;

const panel = () => document.getElementById('network-panel');
const svgEl = () => document.getElementById('network-svg');
const searchInput = () => document.getElementById('network-search-input');
const resultsEl = () => document.getElementById('network-search-results');

function svg(tag, attrs = {}, text) {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  if (text !== undefined) el.textContent = text;
  return el;
}

export function cancelNetworkAnimation() {
  if (networkAnimFrame !== null) cancelAnimationFrame(networkAnimFrame);
  networkAnimFrame = null;
}

function markers() {
  const defs = svg('defs');
  for (const [id, fill] of [['arrowhead', '#555'], ['arrowhead-rel', '#c792ea']]) {
    const marker = svg('marker', { id, markerWidth: 6, markerHeight: 4, refX: 6, refY: 2, orient: 'auto' });
    marker.appendChild(svg('polygon', { points: '0 0, 6 2, 0 4', fill }));
    defs.appendChild(marker);
  }
  return defs;
}

function edgeElement(kind) {
  const s = EDGE_STYLE[kind];
  const attrs = { stroke: s.stroke, 'stroke-width': s.width, 'marker-end': `url(#${s.marker})` };
  if (s.dash) attrs['stroke-dasharray'] = s.dash;
  return svg('line', attrs);
}

function serverNodeParts(g, node) {
  const w = SERVER_BOX.width;
  const h = SERVER_BOX.height;
  g.append(
    svg('rect', { x: -w / 2, y: -h / 2 - 15, width: w, height: 14, rx: 4, fill: node.color }),
    svg('text', { class: 'ng-group', y: -h / 2 - 8, fill: '#111' }, node.group),
    svg('rect', { x: -w / 2, y: -h / 2, width: w, height: h, rx: 7, fill: '#2a2a2a', stroke: node.color, 'stroke-width': 1.5 }),
    svg('text', { class: 'ng-name', fill: '#e0e0e0' }, node.label),
    svg('text', { class: 'ng-host', y: 13, fill: '#666' }, node.sub),
  );
}

function serviceNodeParts(g, node) {
  g.append(
    svg('circle', { r: SERVICE_RADIUS, fill: `${node.color}22`, stroke: node.color, 'stroke-width': 1.5 }),
    svg('text', { class: 'ng-icon', y: -6 }, node.svcType === 'web' ? '🌐' : '🗄'),
    svg('text', { class: 'ng-svc-name', y: 10, fill: '#a0a0a0' }, shortenName(node.label)),
  );
}

// Positions go through the SVG DOM's numbers instead of attribute text, and only when their
// rounded value changed: with 900 nodes and 1,200 lines, attribute text took more than a frame.
function placeNode(view) {
  const x = roundTenth(view.node.x);
  const y = roundTenth(view.node.y);
  if (x === view.x && y === view.y) return;
  view.x = x;
  view.y = y;
  view.shift.setTranslate(x, y);
}

function placeEnd(line, key, value) {
  const v = roundTenth(value);
  if (line[key] === v) return;
  line[key] = v;
  line.el[key].baseVal.value = v;
}

function placeLine(line) {
  const { x1, y1, x2, y2 } = lineEnds(line.source, line.target);
  placeEnd(line, 'x1', x1);
  placeEnd(line, 'y1', y1);
  placeEnd(line, 'x2', x2);
  placeEnd(line, 'y2', y2);
}

function placeAll() {
  for (const view of drawing.nodeViews.values()) placeNode(view);
  for (const line of drawing.lines) placeLine(line);
}

function tick() {
  networkAnimFrame = null;
  if (tabs.shownIn(1) !== panelTab('network') || !drawing) return;
  stepSimulation(drawing.sim);
  placeAll();
  if (isSimulationRunning(drawing.sim)) networkAnimFrame = requestAnimationFrame(tick);
}

// The pointer in the drawing's units (one per pixel from its top left corner).
function pointerInDrawing(e) {
  const box = svgEl().getBoundingClientRect();
  return { x: e.clientX - box.left, y: e.clientY - box.top };
}

function startNodeDrag(e, node) {
  e.stopPropagation();
  if (e.button !== 0) return;
  e.preventDefault();
  const lines = drawing.linesByNode.get(node) ?? [];
  const view = drawing.nodeViews.get(node);
  const start = pointerInDrawing(e);
  const offset = { x: start.x - node.x, y: start.y - node.y };
  dragSession(e, {
    immediate: true,
    pointer: true,
    start: () => {
      node.fixed = true;
      panel().classList.add('ng-dragging');
    },
    move: (ev) => {
      const p = pointerInDrawing(ev);
      node.x = p.x - offset.x;
      node.y = p.y - offset.y;
      placeNode(view);
      for (const line of lines) placeLine(line);
    },
    end: () => {
      node.fixed = false;
      panel().classList.remove('ng-dragging');
    },
  });
}

function openNodeMenu(e, node) {
  e.preventDefault();
  e.stopPropagation();
  if (node.kind === 'server') showServerMenu(node.data, e.clientX, e.clientY);
  else if (node.svcType === 'web' && node.data.url) catalogueHooks.showWebSvcContextMenu(e.clientX, e.clientY, node.data.url);
}

function nodeElement(node) {
  const g = svg('g', { class: 'ng-node', 'data-node-id': node.id });
  if (node.kind === 'server') serverNodeParts(g, node);
  else serviceNodeParts(g, node);
  g.addEventListener('pointerdown', (e) => startNodeDrag(e, node));
  g.addEventListener('contextmenu', (e) => openNodeMenu(e, node));
  return g;
}

function legend() {
  const el = document.createElement('div');
  el.className = 'ng-legend';
  el.innerHTML = `<div class="ng-legend-row"><span class="ng-legend-box" style="border-color:${WEB_COLOR}"></span>서버</div>`
    + `<div class="ng-legend-row"><span class="ng-legend-dot" style="background:${WEB_COLOR}"></span>웹 서비스</div>`
    + `<div class="ng-legend-row"><span class="ng-legend-dot" style="background:${OTHER_SERVICE_COLOR}"></span>DB 서비스</div>`
    + `<div class="ng-legend-row"><span class="ng-legend-line"></span>관련 서버</div>`;
  return el;
}

async function fetchServices() {
  try {
    return await invoke('db_get_all_services');
  } catch (e) {
    console.warn('network graph drawn without services:', e);
    return [];
  }
}

export async function renderNetworkGraph() {
  const serial = ++renderSerial;
  cancelNetworkAnimation();
  const root = svgEl();
  root.replaceChildren();
  panel().querySelectorAll('.ng-legend').forEach((el) => el.remove());
  networkSearchIndex = [];
  networkNodeEls = new Map();
  drawing = null;

  const width = panel().clientWidth;
  const height = panel().clientHeight;
  root.setAttribute('viewBox', `0 0 ${width} ${height}`);

  const services = await fetchServices();
  if (serial !== renderSerial) return;

  if (state.servers.length === 0) {
    root.appendChild(svg('text', {
      x: width / 2, y: height / 2, 'text-anchor': 'middle', fill: '#6a6a6a', 'font-size': 14,
    }, '서버 데이터가 없습니다.'));
    renderNetworkSearchResults(searchInput().value);
    return;
  }

  root.appendChild(markers());
  const edgeLayer = svg('g', { class: 'ng-edges' });
  const nodeLayer = svg('g', { class: 'ng-nodes' });
  root.append(edgeLayer, nodeLayer);

  const { nodes, edges, byId } = buildGraph(state.servers, services, width, height);
  // A line whose end node is missing (a related server deleted meanwhile) is not drawn at all.
  const links = resolveLinks(edges, byId);
  const lines = [];
  const linesByNode = new Map();
  for (const link of links) {
    const line = { el: edgeElement(link.edge.kind), source: link.source, target: link.target, x1: NaN, y1: NaN, x2: NaN, y2: NaN };
    edgeLayer.appendChild(line.el);
    lines.push(line);
    for (const end of [link.source, link.target]) {
      if (!linesByNode.has(end)) linesByNode.set(end, []);
      linesByNode.get(end).push(line);
    }
  }
  const nodeViews = new Map();
  for (const node of nodes) {
    const el = nodeElement(node);
    const shift = root.createSVGTransform();
    el.transform.baseVal.appendItem(shift);
    nodeViews.set(node, { node, shift, x: NaN, y: NaN });
    networkNodeEls.set(node.id, el);
    nodeLayer.appendChild(el);
  }
  drawing = { sim: createSimulation(nodes, links, width, height), nodeViews, lines, linesByNode };
  placeAll();

  networkSearchIndex = buildSearchIndex(nodes);
  renderNetworkSearchResults(searchInput().value);
  panel().appendChild(legend());
  networkAnimFrame = requestAnimationFrame(tick);
}

function hideSearchResults() {
  resultsEl().classList.add('hidden');
}

function resultDetail(entry) {
  return entry.sub || entry.group || entry.type;
}

export function renderNetworkSearchResults(query) {
  const found = searchIndex(networkSearchIndex, query);
  const list = resultsEl();
  if (found === null) {
    hideSearchResults();
    return;
  }
  list.innerHTML = found.length === 0
    ? '<div class="network-search-empty">검색 결과가 없습니다.</div>'
    : found.map((entry) => `<button class="network-search-result" data-node-id="${esc(entry.id)}">`
        + `<span class="nsr-kind">${entry.kind === 'server' ? '서버' : '서비스'}</span>`
        + `<span class="nsr-label">${esc(entry.label)}</span>`
        + `<span class="nsr-sub">${esc(resultDetail(entry))}</span></button>`).join('');
  list.classList.remove('hidden');
}

function chooseResult(entry) {
  searchInput().value = entry.label;
  hideSearchResults();
  blinkNetworkNode(entry.id);
}

export function blinkNetworkNode(nodeId) {
  const el = networkNodeEls.get(nodeId);
  if (!el) return;
  el.classList.remove('blinking');
  // Reading the layout between removing and adding the class restarts the animation.
  el.getBoundingClientRect();
  el.classList.add('blinking');
  clearTimeout(networkBlinkTimer);
  networkBlinkTimer = setTimeout(() => el.classList.remove('blinking'), BLINK_MS);
}

export function initNetworkGraph() {
  const input = searchInput();
  const list = resultsEl();
  hideSearchResults();
  input.addEventListener('input', () => renderNetworkSearchResults(input.value));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      const first = searchIndex(networkSearchIndex, input.value)?.[0];
      if (first) chooseResult(first);
    } else if (e.key === 'Escape') {
      hideSearchResults();
    }
  });
  list.addEventListener('click', (e) => {
    const btn = e.target.closest('.network-search-result');
    const entry = btn && networkSearchIndex.find((x) => x.id === btn.dataset.nodeId);
    if (entry) chooseResult(entry);
  });
  document.addEventListener('click', (e) => {
    if (!document.getElementById('network-search').contains(e.target)) hideSearchResults();
  });
  panel().addEventListener('contextmenu', (e) => e.preventDefault());
}
