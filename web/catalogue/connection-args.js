// A server's own login as a login record, the shape a server user has: the one place a login
// is made from a server, for terminals, file tabs, drops and the user picker alike.
export function ownLogin(server) {
  return { label: null, user: server.user, auth_type: server.auth_type, password: server.password ?? null, key_path: server.key_path ?? null };
}

// The connection arguments of a catalogued server and a login record, under the keys that
// "connect_server" and "sftp_connect" share. Absent values are sent as null.
export function connectionArgs(id, server, login) {
  return {
    id,
    host: server.host,
    port: server.port,
    user: login.user,
    authType: login.auth_type,
    password: login.password ?? null,
    keyPath: login.key_path ?? null,
    tunnelEnabled: Boolean(server.tunnel_enabled),
    tunnelHost: server.tunnel_host ?? null,
    tunnelPort: server.tunnel_port ?? null,
    tunnelUser: server.tunnel_user ?? null,
    tunnelAuthType: server.tunnel_auth_type ?? null,
    tunnelPassword: server.tunnel_password ?? null,
    tunnelKeyPath: server.tunnel_key_path ?? null,
  };
}
