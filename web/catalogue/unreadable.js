// Passwords the catalogue could not decrypt (their key is gone or locked away, or the stored value
// is damaged) arrive as null with a flag: `password_unreadable` and `tunnel_password_unreadable`
// on a server, `password_unreadable` on an extra user. Free of the DOM.

// How many stored passwords are unreadable, over the servers and their extra users.
export function unreadableCount(servers, serverUsers) {
  let n = 0;
  for (const s of servers) n += Number(Boolean(s.password_unreadable)) + Number(Boolean(s.tunnel_password_unreadable));
  for (const u of serverUsers) n += Number(Boolean(u.password_unreadable));
  return n;
}

// The ids of the servers the tree marks: any of its passwords, or its extra users', is unreadable.
export function unreadableServerIds(servers, serverUsers) {
  const ids = new Set(serverUsers.filter((u) => u.password_unreadable).map((u) => u.server_id));
  for (const s of servers) if (s.password_unreadable || s.tunnel_password_unreadable) ids.add(s.id);
  return ids;
}

// The unreadable passwords that opening the server with its own login needs, in the order the
// connection asks for them (the jump host first): {key, user, host} each.
export function passwordsToAsk(server) {
  const wanted = [];
  const tunnelPassword = server.tunnel_enabled && server.tunnel_auth_type !== 'key';
  if (tunnelPassword && server.tunnel_password_unreadable) {
    wanted.push({ key: 'tunnel_password', user: server.tunnel_user, host: server.tunnel_host });
  }
  if (server.auth_type !== 'key' && server.password_unreadable) {
    wanted.push({ key: 'password', user: server.user, host: server.host });
  }
  return wanted;
}

// The flags a save of `input` sends for the server as it was loaded: a password left empty that
// could not be read keeps its stored value (it may read again once its key is back) instead of
// being cleared.
export function keptUnreadable(loaded, input) {
  return {
    password_unreadable: Boolean(loaded?.password_unreadable && input.auth_type !== 'key' && input.password == null),
    tunnel_password_unreadable: Boolean(loaded?.tunnel_password_unreadable && input.tunnel_enabled
      && input.tunnel_auth_type !== 'key' && input.tunnel_password == null),
  };
}
