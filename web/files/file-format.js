// What the file browser shows of paths, sizes and times, free of the DOM.

const KB = 1024;
const MB = 1024 * 1024;
const GB = 1024 * 1024 * 1024;

export function formatSize(bytes) {
  const n = Number(bytes) || 0;
  if (n < KB) return `${n} B`;
  if (n < MB) return `${(n / KB).toFixed(1)} KB`;
  if (n < GB) return `${(n / MB).toFixed(1)} MB`;
  return `${(n / GB).toFixed(1)} GB`;
}

const two = (n) => String(n).padStart(2, '0');

// Seconds since 1970 as local "YYYY-MM-DD HH:MM"; unknown (0 or absent) as "—".
export function formatDate(seconds) {
  if (!seconds) return '—';
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

export const pathSeparator = (path) => (String(path).includes('/') ? '/' : '\\');

// The crumbs of a path, each {label, target}; the last one's target is the path itself. The
// first crumb of an absolute path is the root; that of a drive path ("C:\…") is the drive's
// root, since the bare separator would name the root of whatever drive is current.
export function breadcrumbParts(path) {
  const sep = pathSeparator(path);
  const parts = path === '/' ? [''] : String(path).split(sep).filter((p, i) => i === 0 || p !== '');
  return parts.map((part, i) => {
    if (i === 0) return { label: part === '' ? sep : part, target: part === '' ? sep : `${part}${sep}` };
    return { label: part, target: parts.slice(0, i + 1).join(sep) };
  });
}

// Where an up button goes from `path`; null at the root, where it is disabled.
export function parentPath(path) {
  if (path === '/') return null;
  const cut = String(path).lastIndexOf('/');
  return cut > 0 ? path.slice(0, cut) : '/';
}
