// The group forest and the ancestry questions asked of it, free of the DOM.

// Every group becomes a node; a group without a parent, or whose parent is not loaded, is a
// root. Children and roots keep the order of `groups`.
export function buildGroupTree(groups) {
  const byId = new Map();
  for (const g of groups) byId.set(g.id, { group: g, children: [] });
  const roots = [];
  for (const g of groups) {
    const node = byId.get(g.id);
    const parent = g.parent_id != null ? byId.get(g.parent_id) : undefined;
    if (parent && parent !== node) parent.children.push(node);
    else roots.push(node);
  }
  return { byId, roots };
}

// Depth-first walk, parents before children: [{group, depth}].
export function groupsDepthFirst(groups) {
  const { roots } = buildGroupTree(groups);
  const out = [];
  const seen = new Set();
  const walk = (node, depth) => {
    if (seen.has(node.group.id)) return;
    seen.add(node.group.id);
    out.push({ group: node.group, depth });
    for (const child of node.children) walk(child, depth + 1);
  };
  for (const root of roots) walk(root, 0);
  return out;
}

// True when `groupId` is a proper ancestor of `maybeDescendantId`.
export function isGroupDescendant(groups, groupId, maybeDescendantId) {
  const byId = new Map(groups.map((g) => [g.id, g]));
  let current = byId.get(maybeDescendantId);
  const seen = new Set();
  while (current && current.parent_id != null && !seen.has(current.id)) {
    seen.add(current.id);
    if (current.parent_id === groupId) return true;
    current = byId.get(current.parent_id);
  }
  return false;
}

// Options for a group select: two no-break spaces per level, then the name.
export function groupOptions(groups) {
  return groupsDepthFirst(groups).map(({ group, depth }) => ({
    value: String(group.id),
    text: '\u00a0\u00a0'.repeat(depth) + group.name,
    depth,
    group,
  }));
}
