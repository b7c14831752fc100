import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dividerColumnWidth, dividerPaneHeight, dragStarted, edgeZoneAt, inBottomZone } from '../../web/workspace/drop-zones.js';

test('edge zones: 70 px from the right or bottom, right wins in the corner, beyond the area counts', () => {
  const area = { left: 240, top: 0, right: 1200, bottom: 780 };
  const cases = [
    [1130, 300, 'right'],
    [1129, 300, null],
    [1500, 10, 'right'],
    [600, 710, 'bottom'],
    [600, 709, null],
    [600, 900, 'bottom'],
    [1190, 770, 'right'],
  ];
  for (const [x, y, expected] of cases) assert.equal(edgeZoneAt(area, x, y), expected, `${x},${y}`);
});

test('a pane bottom zone lies below its tab bar and 60 % down, inside the pane', () => {
  const pane = { left: 0, right: 400, top: 100, bottom: 300, height: 200 };
  assert.equal(inBottomZone(pane, 136, 200, 221), true);
  assert.equal(inBottomZone(pane, 136, 200, 220), false);
  assert.equal(inBottomZone(pane, 136, 401, 250), false);
  // A pane so low that its tab bar reaches past 60 %: only below the bar.
  assert.equal(inBottomZone({ ...pane, top: 200, height: 100 }, 270, 10, 265), false);
  assert.equal(inBottomZone({ ...pane, top: 200, height: 100 }, 270, 10, 275), true);
});

test('a drag starts at 6 px along either axis', () => {
  assert.equal(dragStarted(5, 5), false);
  assert.equal(dragStarted(-6, 0), true);
  assert.equal(dragStarted(0, 6), true);
});

test('divider limits keep columns at 200 px and panes at 100 px', () => {
  // Usable 900 px, three columns: the left one may take at most 900 - 2 x 200.
  assert.equal(dividerColumnWidth(300, -500, 900, 3), 200);
  assert.equal(dividerColumnWidth(300, 800, 900, 3), 500);
  assert.equal(dividerColumnWidth(300, 50, 900, 3), 350);
  assert.equal(dividerPaneHeight(300, -250, 600), 100);
  assert.equal(dividerPaneHeight(300, 400, 600), 500);
  assert.equal(dividerPaneHeight(300, -20, 600), 280);
});
