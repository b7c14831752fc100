// Reading a backup file and planning its restore, free of the DOM and of the store.

export const BACKUP_TEXTS = {
  notJson: '유효하지 않은 JSON 파일입니다.',
  badFormat: '백업 파일 형식이 올바르지 않습니다.',
};

// The backup document of the page's lists: version 1, groups and servers as loaded.
export const backupJson = (groups, servers) => JSON.stringify({ version: 1, groups, servers }, null, 2);

// "tidecrest-backup-YYYY-MM-DD.json", the date in UTC.
export const backupFileName = (date = new Date()) => `tidecrest-backup-${date.toISOString().slice(0, 10)}.json`;

const isText = (v) => typeof v === 'string';
const isOptText = (v) => v == null || typeof v === 'string';
const isPort = (v) => Number.isInteger(v) && v >= 0 && v <= 65535;
const isOptId = (v) => v == null || Number.isInteger(v);

// Entries the store would refuse. They are found before anything is deleted or created, so a
// damaged file cannot leave a "replace" restore with the catalogue deleted and nothing back.
function entriesUsable(groups, servers) {
  const groupOk = (g) => g && typeof g === 'object' && isText(g.name) && isOptId(g.id) && isOptId(g.parent_id);
  const serverOk = (s) => s && typeof s === 'object'
    && isText(s.name) && isText(s.host) && isPort(s.port) && isText(s.user) && isText(s.auth_type)
    && isOptText(s.password) && isOptText(s.key_path) && isOptId(s.group_id)
    && (s.tunnel_enabled == null || typeof s.tunnel_enabled === 'boolean')
    && isOptText(s.tunnel_host) && (s.tunnel_port == null || isPort(s.tunnel_port))
    && isOptText(s.tunnel_user) && isOptText(s.tunnel_auth_type)
    && isOptText(s.tunnel_password) && isOptText(s.tunnel_key_path);
  return groups.every(groupOk) && servers.every(serverOk);
}

// The file's groups and servers; throws an Error with the page's text when the file is no
// backup. Other keys, `version` included, are ignored.
export function parseBackup(text) {
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    throw new Error(BACKUP_TEXTS.notJson);
  }
  if (!data || !Array.isArray(data.groups) || !Array.isArray(data.servers)) throw new Error(BACKUP_TEXTS.badFormat);
  if (!entriesUsable(data.groups, data.servers)) throw new Error(BACKUP_TEXTS.badFormat);
  return { groups: data.groups, servers: data.servers };
}

// Groups in creation order: top-level groups first, then the others in file order, each put
// right after its ancestors when the file holds them. A parent cycle is cut where it closes.
export function groupCreationOrder(groups) {
  const byId = new Map(groups.map((g) => [g.id, g]));
  const seen = new Set();
  const order = [];
  const place = (g) => {
    if (seen.has(g)) return;
    seen.add(g);
    const parent = g.parent_id == null ? undefined : byId.get(g.parent_id);
    if (parent) place(parent);
    order.push(g);
  };
  for (const g of groups) if (g.parent_id == null) place(g);
  for (const g of groups) place(g);
  return order;
}

const mapped = (idMap, id) => (id != null && idMap.has(id) ? idMap.get(id) : null);

// The store's group arguments: the parent as created, or top level.
export const groupArgs = (group, idMap) => ({ name: group.name, parentId: mapped(idMap, group.parent_id) });

// The store's server input for a file entry: its group as created, or ungrouped.
export function serverInputFromBackup(s, idMap) {
  return {
    id: 0,
    name: s.name,
    host: s.host,
    port: s.port,
    user: s.user,
    auth_type: s.auth_type,
    password: s.password ?? null,
    key_path: s.key_path ?? null,
    group_id: mapped(idMap, s.group_id),
    tunnel_enabled: s.tunnel_enabled ?? false,
    tunnel_host: s.tunnel_host ?? null,
    tunnel_port: s.tunnel_port ?? null,
    tunnel_user: s.tunnel_user ?? null,
    tunnel_auth_type: s.tunnel_auth_type ?? null,
    tunnel_password: s.tunnel_password ?? null,
    tunnel_key_path: s.tunnel_key_path ?? null,
  };
}
