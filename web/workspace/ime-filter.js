// Which of the terminal's own data the Korean input add-on has already sent (or must hold back).

const isControlChar = (data) => data.length === 1 && (data.charCodeAt(0) < 32 || data.charCodeAt(0) === 127);

// imeState is the add-on's shared state on the terminal (absent where the add-on is not
// installed). Dropping the committed text consumes it: the same text typed again is sent.
export function imeLetsThrough(imeState, data, now) {
  if (!imeState) return true;
  if (imeState.composing) return isControlChar(data);
  if (imeState.committedText && now <= imeState.suppressUntil && data === imeState.committedText) {
    imeState.committedText = '';
    return false;
  }
  return true;
}
