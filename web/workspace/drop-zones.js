// Geometry of the docking area: drop zones and divider limits. Free of the DOM.

export const EDGE_DROP_PX = 70;
export const DRAG_START_PX = 6;
export const MIN_COLUMN_PX = 200;
export const MIN_PANE_PX = 100;

// "right", "bottom" or null for a pointer at (x, y) against the docking area's box. The right
// zone wins in the corner; a pointer beyond the area counts too.
export function edgeZoneAt(area, x, y) {
  if (x >= area.right - EDGE_DROP_PX) return 'right';
  if (y >= area.bottom - EDGE_DROP_PX) return 'bottom';
  return null;
}

// Inside the pane, below its tab bar and below 60 % of its height.
export function inBottomZone(pane, tabBarBottom, x, y) {
  const inside = x >= pane.left && x <= pane.right && y >= pane.top && y <= pane.bottom;
  return inside && y > tabBarBottom && y > pane.top + pane.height * 0.6;
}

export const dragStarted = (dx, dy) => Math.abs(dx) >= DRAG_START_PX || Math.abs(dy) >= DRAG_START_PX;

// The width a column divider drag gives the column left of it: every other column keeps 200 px.
export function dividerColumnWidth(startWidth, moved, usableWidth, columnCount) {
  return Math.max(MIN_COLUMN_PX, Math.min(usableWidth - MIN_COLUMN_PX * (columnCount - 1), startWidth + moved));
}

// The height a row divider drag gives the pane above it: the pane below keeps 100 px.
export function dividerPaneHeight(startHeight, moved, usableHeight) {
  return Math.max(MIN_PANE_PX, Math.min(usableHeight - MIN_PANE_PX, startHeight + moved));
}
