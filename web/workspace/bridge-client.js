// The page's handle on the native side: the shell's bridge object, taken once.
const bridge = window.__TIDECREST__;

export const invoke = (command, args) => bridge.invoke(command, args);
export const listen = (event, handler) => bridge.listen(event, handler);

// Sets the window title; a shell without one still gets the document title.
export async function setWindowTitle(title) {
  document.title = title;
  try {
    await bridge.window.setTitle(title);
  } catch (e) {
    console.warn('window title not set:', e);
  }
}

export const hasNativeFileChooser = () => bridge.platform === 'desktop';

// A browser has no window behind the page for a translucent look to show.
export const isBrowserMode = () => bridge.platform === 'browser';

// The desktop window's file chooser: resolves with a path, or null when cancelled.
export function chooseFileNatively(options) {
  return bridge.dialog.choose(options);
}

// A web address in the default browser.
export const openUrl = (url) => bridge.opener.openUrl(url);

// Files dragged over the window from the desktop. The desktop shell emits this event with
// {kind: "enter" | "over" | "leave" | "drop", x, y, paths} (window coordinates; paths on a drop).
// It reaches the page's listeners like every native event, through the bridge object's
// `__deliver` (a batch of {event, payload}); a browser has no such drops, so tests of browser
// mode deliver the same batch there, as the shell would.
export const FILE_DROP_EVENT = 'file-drop';
