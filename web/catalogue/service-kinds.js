// How services and servers are named and marked in the service views, free of the DOM.

export const SVC_ICONS = { web: '🌐', db: '🗄', was: '⚙', etc: '📌' };
export const SVC_LABELS = { web: 'WEB', db: 'DB', was: 'WAS', etc: 'ETC' };

export const svcIcon = (type) => (Object.hasOwn(SVC_ICONS, type) ? SVC_ICONS[type] : '⚙');
export const svcLabel = (type) => (Object.hasOwn(SVC_LABELS, type) ? SVC_LABELS[type] : String(type ?? ''));

// A server as related-server lists show it: its group in brackets first, when it has one.
export const serverDisplayName = (server) => (server.group_name ? `[${server.group_name}] ${server.name}` : server.name);

// "host:port" of whichever of the two are set ('' when neither).
export const hostPort = (svc) => [svc.host, svc.port].filter((v) => v != null && v !== '').join(':');

// The servers the related-server select offers: every loaded server except the service's own
// and those already listed, in catalogue order.
export function relatedCandidates(servers, ownServerId, listedIds) {
  const listed = new Set(listedIds);
  return servers.filter((s) => s.id !== ownServerId && !listed.has(s.id));
}

const contains = (value, query) => String(value ?? '').toLowerCase().includes(query);

// The server list's search: name, host or group name, regardless of letter case.
export function serverMatches(server, text) {
  const q = String(text ?? '').toLowerCase();
  return !q || contains(server.name, q) || contains(server.host, q) || contains(server.group_name, q);
}

// Group names the service list can filter by: those of loaded servers that own a service,
// each once, in plain code-unit order.
export function serviceGroupNames(services, servers) {
  const owners = new Set(services.map((s) => s.server_id));
  const names = new Set(servers.filter((s) => owners.has(s.id) && s.group_name).map((s) => s.group_name));
  return [...names].sort();
}

// The service list's rows: search over service name, server name, URL and host; with a group
// chosen, only services whose owning server (as loaded) is in exactly that group.
export function filterServices(services, servers, text, group) {
  const q = String(text ?? '').toLowerCase();
  const groupOf = new Map(servers.map((s) => [s.id, s.group_name ?? null]));
  return services.filter((svc) => {
    if (q && !contains(svc.name, q) && !contains(svc.server_name, q) && !contains(svc.url, q) && !contains(svc.host, q)) {
      return false;
    }
    return !group || groupOf.get(svc.server_id) === group;
  });
}

const trimmedOrNull = (v) => {
  const t = String(v ?? '').trim();
  return t === '' ? null : t;
};

// The store's service input from the dialog's fields, hidden ones included. A port that reads
// as nothing, or as 0, is none.
export function buildServiceInput(form) {
  const port = Number.parseInt(String(form.port ?? ''), 10);
  const id = String(form.id ?? '').trim();
  return {
    id: id === '' ? null : Number(id),
    serverId: Number(form.serverId),
    name: String(form.name ?? '').trim(),
    serviceType: form.serviceType,
    url: trimmedOrNull(form.url),
    host: trimmedOrNull(form.host),
    port: Number.isFinite(port) && port !== 0 ? port : null,
    username: trimmedOrNull(form.username),
    notes: trimmedOrNull(form.notes),
  };
}
