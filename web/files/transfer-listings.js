// What listings tell a transfer: the names the target folders of a batch already hold, the names
// its files take there, and the entries of local paths picked outside a pane.
import { invoke } from '../workspace/bridge-client.js';
import { localJoin, pathBaseName, pathParent } from '../workspace/paths.js';

// What the target folders of one batch hold, each listed once when first needed. Folders the batch
// makes are known to be empty; the names it sends are added as they are decided.
function createFolderIndex(list, probeHidden = null) {
  const known = new Map();
  const names = (folder) => {
    if (!known.has(folder)) known.set(folder, list(folder).then((entries) => new Set(entries.map((e) => e.name))));
    return known.get(folder);
  };
  return {
    names,
    markNew: (folder) => known.set(folder, Promise.resolve(new Set())),
    async isTaken(folder, name) {
      if ((await names(folder)).has(name)) return true;
      return probeHidden ? probeHidden(folder, name) : false;
    },
    async add(folder, name) {
      (await names(folder)).add(name);
    },
  };
}

export const listLocal = (path) => invoke('local_list', { path });
export const listRemote = (serverId) => (path) => invoke('sftp_list', { id: serverId, path });

// The local listing leaves out dot-files: whether one exists is asked of the path itself, which
// lists when it is a folder and fails with "not found" only when nothing is there.
async function localHiddenExists(folder, name) {
  if (!name.startsWith('.')) return false;
  try {
    await listLocal(localJoin(folder, name));
    return true;
  } catch (e) {
    return !/\(os error 2\)/.test(String(e));
  }
}

export const remoteIndex = (serverId) => createFolderIndex(listRemote(serverId));
export const localIndex = () => createFolderIndex(listLocal, localHiddenExists);

// Marks the plan's folders the target does not hold yet as new, parents first.
export async function noteNewFolders(plan, index, pathOf) {
  for (const dir of plan.dirs) {
    const names = await index.names(dir.folder);
    if (!names.has(dir.name)) {
      index.markNew(pathOf(dir));
      names.add(dir.name);
    }
  }
}

// Decides the name of every file of the plan in its folder; the files that stay behind drop out.
export async function decideNames(plan, index, policy) {
  const kept = [];
  for (const file of plan.files) {
    const name = await policy.decide(file.name, (n) => index.isTaken(file.folder, n));
    if (name == null) continue;
    await index.add(file.folder, name);
    kept.push({ ...file, name });
  }
  return kept;
}

// Paths picked outside a pane (dropped from the desktop, chosen in a dialog) as entries: a path is
// a folder exactly when it can be listed; what its folder's listing says of it (size, link,
// special file) comes along when the listing shows it.
export async function entriesForLocalPaths(paths) {
  const folders = new Map();
  const listedIn = (folder) => {
    if (!folders.has(folder)) folders.set(folder, invoke('local_list', { path: folder }).catch(() => []));
    return folders.get(folder);
  };
  const entries = [];
  for (const path of paths) {
    const name = pathBaseName(path);
    let isDir = true;
    try {
      await invoke('local_list', { path });
    } catch {
      isDir = false;
    }
    const listed = (await listedIn(pathParent(path))).find((e) => e.name === name);
    entries.push({ ...listed, name, path, is_dir: isDir });
  }
  return entries;
}
