// A terminal on this machine runs the user's own shell: localhost at port 22 with no jump host.
// Any other port is a server listening there.
export const LOCAL_SHELL = '로컬 셸';

export const isLocalSession = (server) =>
  (server.host === '127.0.0.1' || server.host === 'localhost') && (server.port ?? 22) === 22 && !server.tunnel_enabled;
