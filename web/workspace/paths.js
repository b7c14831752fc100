// Path texts of the local disk and of servers, free of the DOM.

export function pathBaseName(path) {
  const trimmed = String(path).replace(/[/\\]+$/, '');
  const parts = trimmed.split(/[/\\]/);
  return parts[parts.length - 1];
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

// Single-quotes a path for a POSIX shell.
export function shellEscape(path) {
  return `'${String(path).replace(/'/g, "'\\''")}'`;
}
