// Broadcast input against the sshd fixture: what is typed into the active terminal reaches the
// picked terminals and only those, until it is turned off; a group's menu opens a terminal on each
// of its servers with broadcast on.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, invoke, terminalText, waitForTerminalText } from './support/page.mjs';
import { canRunSshd, fixtureServer, startSshd } from './support/sshd.mjs';

const PROMPT = /^\$\s*$/m;

describe('broadcast input', { skip: !canRunSshd() && 'the sshd fixture needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;
  let groupId;

  const server = (name, extra) => fixtureServer(sshd, name, extra);
  const tab = (id) => page.locator(`.tab[data-session-id="${id}"]`);
  const receiving = () => page.locator('.xterm-instance.broadcast-receiving').count();

  async function openTerminal(name) {
    await page.click(`.tree-item:has-text("${name}")`);
    await page.click('#conn-btn-terminal');
    await waitForTerminalText(page, PROMPT, `the prompt of ${name}`, 30000);
  }

  // Shows terminal `id` and waits for `pattern` in it.
  async function seenIn(id, pattern, what) {
    await tab(id).click();
    await waitForTerminalText(page, pattern, `${what} in terminal ${id}`);
  }

  before(async () => {
    sshd = await startSshd();
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 800 });
    await page.goto(app.url);
    groupId = (await invoke(page, 'db_add_group', { name: 'fleet', parentId: null })).id;
    for (const name of ['b1', 'b2', 'b3']) await invoke(page, 'db_add_server', { server: server(name) });
    for (const name of ['g1', 'g2']) await invoke(page, 'db_add_server', { server: server(name, { group_id: groupId }) });
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    await expandGroup(page, 'null');
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('the picked terminals get what is typed into the active one, and only they', async () => {
    for (const name of ['b1', 'b2', 'b3']) await openTerminal(name);
    await tab(2).click({ modifiers: ['Control'] });
    await tab(3).click({ modifiers: ['Control'] });
    await tab(1).click();
    await page.keyboard.press('Control+Shift+B');
    assert.equal(await receiving(), 2);

    await page.keyboard.type('echo MIRROR-$((40+2))\n');
    await waitForTerminalText(page, /^MIRROR-42$/m, 'the output in the active terminal');
    await seenIn(2, /^MIRROR-42$/m, 'the mirrored line');
    await seenIn(3, /^MIRROR-42$/m, 'the mirrored line');

    // Terminal 3 is let go: it gets nothing more.
    await tab(1).click();
    await tab(3).click({ modifiers: ['Control'] });
    assert.equal(await receiving(), 1);
    await page.keyboard.type('echo ONLY-$((6*7))\n');
    await seenIn(2, /^ONLY-42$/m, 'the line for the picked terminal');
    await tab(3).click();
    assert.doesNotMatch(await terminalText(page), /ONLY/);

    // Off: nothing is repeated.
    await tab(1).click();
    await page.keyboard.press('Control+Shift+B');
    assert.equal(await receiving(), 0);
    await page.keyboard.type('echo OFF-$((1+1))\n');
    await waitForTerminalText(page, /^OFF-2$/m, 'the output in the active terminal');
    await tab(2).click();
    await page.waitForTimeout(500);
    assert.doesNotMatch(await terminalText(page), /OFF/);
  });

  test('a group\'s menu opens a terminal on each of its servers, all receiving', async () => {
    const before = await page.locator('.tab[data-session-id]').count();
    await page.click(`.tree-group-header[data-group-id="${groupId}"]`, { button: 'right' });
    await page.click('#group-ctx-menu .context-item:has-text("그룹에 입력 보내기")');
    await waitFor(async () => (await page.locator('.tab[data-session-id]').count()) === before + 2, 'two new terminals');
    assert.equal(await receiving(), 2);
    const ids = await page.locator('.tab[data-session-id]').evaluateAll((els) => els.map((el) => Number(el.dataset.sessionId)));
    const [first, second] = ids.slice(-2);
    await seenIn(first, PROMPT, 'the prompt');
    await seenIn(second, PROMPT, 'the prompt');
    await page.keyboard.type('echo GROUP-$((2*3))\n');
    await waitForTerminalText(page, /^GROUP-6$/m, 'the group line in the active terminal');
    await seenIn(first, /^GROUP-6$/m, 'the group line');
  });
});
