// The page's shared registries and catalogue caches, in one place.

export const state = {
  // Catalogue caches, replaced as a whole by loadData.
  groups: [],
  servers: [],
  serverUsers: [],

  // Terminal tabs by terminal id, in opening order.
  tabs: new Map(),
  // SFTP tabs by server id.
  sftpTabs: new Map(),
  sessionCounter: 0,

  // Docking registry: panes and columns by id, in creation order.
  panes: new Map(),
  columns: new Map(),
  paneCounter: 1,
  colCounter: 1,

  termSettings: null,
};
