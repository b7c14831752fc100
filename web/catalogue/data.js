// The page's copy of the catalogue, loaded as a whole after every change.
import { invoke } from '../workspace/bridge-client.js';
import { state } from '../workspace/state.js';

export async function loadData() {
  const [groups, servers, serverUsers] = await Promise.all([
    invoke('db_get_groups'),
    invoke('db_get_servers'),
    invoke('db_get_all_server_users'),
  ]);
  state.groups = groups;
  state.servers = servers;
  state.serverUsers = serverUsers;
}
