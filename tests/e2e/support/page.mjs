// Acting on the page as a user would, and reading what it shows.
import { waitFor } from './app.mjs';

// The text of the shown terminal (xterm.js's DOM renderer), rows joined by line breaks.
export function terminalText(page) {
  return page.evaluate(() => {
    const rows = document.querySelector('.xterm-instance.active .xterm-rows');
    return rows ? [...rows.children].map((r) => r.textContent).join('\n') : '';
  });
}

export async function waitForTerminalText(page, pattern, what, timeoutMs = 15000) {
  try {
    return await waitFor(async () => pattern.test(await terminalText(page)), what, timeoutMs);
  } catch (e) {
    throw new Error(`${e.message}; terminal shows:\n${await terminalText(page)}`);
  }
}

export const invoke = (page, command, args = {}) =>
  page.evaluate(([c, a]) => window.__TIDECREST__.invoke(c, a), [command, args]);

// Collects the texts of alert() messages, answering each.
export function collectAlerts(page) {
  const seen = [];
  page.on('dialog', async (d) => {
    seen.push(d.message());
    await d.accept();
  });
  return seen;
}

// Opens a group (or the ungrouped node) in the tree when it is collapsed.
export async function expandGroup(page, groupId) {
  const node = page.locator(`.tree-group:has(> .tree-group-header[data-group-id="${groupId}"])`);
  if (await node.evaluate((el) => el.classList.contains('collapsed'))) {
    await page.click(`.tree-group-header[data-group-id="${groupId}"]`);
  }
}

export async function fillServerDialog(page, s) {
  await page.fill('#field-name', s.name);
  if (s.groupId !== undefined) await page.selectOption('#field-group', s.groupId == null ? '' : String(s.groupId));
  await page.fill('#field-host', s.host);
  await page.fill('#field-port', String(s.port ?? ''));
  await page.fill('#field-user', s.user);
  if (s.password !== undefined) await page.fill('#field-password', s.password);
}
