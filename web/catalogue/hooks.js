// What the tree and the catalogue dialogs call in other parts of the page. The page's start-up
// fills these in, which keeps the modules free of import cycles.
export const catalogueHooks = {
  openTab: () => {},
  openSftpTab: () => {},
  openConnDialog: () => {},
  openServerModal: () => {},
  confirmDeleteServer: () => {},
  deleteGroup: () => {},
  editGroup: () => {},
  openServices: () => {},
  // The tunnel panel, with the forward editor open for a new forward of the server.
  openForwards: () => {},
  // A terminal on every server of a group, with broadcast input on.
  broadcastToGroup: () => {},
  // The web service menu, at a pointer position, for an address.
  showWebSvcContextMenu: () => {},
  // After every change of the catalogue: lists and panels that show it redraw themselves.
  catalogueChanged: () => {},
  // After every change of the tab status marks.
  statusChanged: () => {},
};
