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
