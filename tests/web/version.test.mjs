import assert from 'node:assert/strict';
import { test } from 'node:test';
import { buildDateText, dashboardVersionText, shortVersion } from '../../web/workspace/version.js';

test('version texts', () => {
  assert.equal(shortVersion('1.2.3.4'), '1.2.3');
  assert.equal(shortVersion('2.1'), '2.1');
  assert.equal(dashboardVersionText('1.2.3.4'), 'v1.2.3 · TK.Wren');
  assert.equal(buildDateText('unknown'), 'Build date unknown');
  assert.equal(buildDateText('2026-06-25 17:47:10'), 'Build date 2026-06-25 17:47:10');
});
