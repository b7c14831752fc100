// Which "sftp-disconnected" events belong to connections the page has already let go of.
//
// The event carries only the server id, and a tab reopened with another login registers its new
// connection under the same id before the old one has ended. Every connection that started emits
// exactly one event, so counting the started connections let go of per server tells how many of
// the next events of that server are theirs.
export function createReleasedConnections() {
  const counts = new Map();
  return {
    // A started connection of `serverId` was let go of; its event is still to come.
    release(serverId) {
      counts.set(serverId, (counts.get(serverId) ?? 0) + 1);
    },
    // True when an event of `serverId` is one of those, which it then uses up.
    claim(serverId) {
      const n = counts.get(serverId) ?? 0;
      if (n === 0) return false;
      if (n === 1) counts.delete(serverId);
      else counts.set(serverId, n - 1);
      return true;
    },
  };
}
