// Version texts, free of the DOM so they can be tested alone.

// The first three dot-separated parts (fewer when the version has fewer).
export function shortVersion(version) {
  return String(version).split('.').slice(0, 3).join('.');
}

export function dashboardVersionText(version) {
  return `v${shortVersion(version)} · TK.Wren`;
}

export function buildDateText(date) {
  return date === 'unknown' ? 'Build date unknown' : `Build date ${date}`;
}

// 1, -1 or 0 by comparing dot-separated numbers; a missing part is 0 and a part that is not a
// number never decides.
export function compareVersions(a, b) {
  const pa = String(a).split('.').map(Number);
  const pb = String(b).split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = i < pa.length ? pa[i] : 0;
    const y = i < pb.length ? pb[i] : 0;
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}
