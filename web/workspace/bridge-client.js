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

// The desktop window's file chooser: resolves with a path, or null when cancelled.
export function chooseFileNatively(options) {
  return bridge.dialog.choose(options);
}
