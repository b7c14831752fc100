// Path texts of the local disk and of servers, free of the DOM.

export function pathBaseName(path) {
  const trimmed = String(path).replace(/[/\\]+$/, '');
  const parts = trimmed.split(/[/\\]/);
  return parts[parts.length - 1];
}

// The folder a path is in: "/" for an entry of the root, "." for a bare name.
export function pathParent(path) {
  const trimmed = String(path).replace(/[/\\]+$/, '');
  const at = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  if (at < 0) return '.';
  return at === 0 ? trimmed.slice(0, 1) : trimmed.slice(0, at);
}

export function remoteJoin(dir, name) {
  if (dir === '/') return `/${name}`;
  return `${String(dir).replace(/\/+$/, '')}/${name}`;
}

export function localJoin(dir, name) {
  if (!dir) return name;
  const sep = dir.includes('\\') && !dir.includes('/') ? '\\' : '/';
  return `${dir.replace(/[/\\]+$/, '')}${sep}${name}`;
}

// Whether a text holds a character a terminal reads as a key (below 0x20, or DEL).
export function hasControlChars(text) {
  return /[\x00-\x1f\x7f]/.test(String(text));
}

// Single-quotes a path for a POSIX shell. Only for paths without control characters: quotes do
// not keep the terminal from acting on those before the shell sees them.
export function shellEscape(path) {
  return `'${String(path).replace(/'/g, "'\\''")}'`;
}
