// Browser mode with two pages at once: each page's terminals are its own (both number their
// first terminal 1), and what a page opened ends once it is gone for good.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, invoke, terminalText, waitForTerminalText } from './support/page.mjs';
import { canRunSshd, startSshd } from './support/sshd.mjs';

// Past the grace period a page has to come back in (five seconds).
const GONE_MS = 15000;

describe('two pages of browser mode', { skip: !canRunSshd() && 'the sshd fixture needs root' }, () => {
  let sshd;
  let app;
  let browser;

  // The ssh clients the program runs: one per open terminal on the fixture.
  const sshClients = () => {
    try {
      return execFileSync('pgrep', ['-P', String(app.child.pid), '-x', 'ssh'], { encoding: 'utf8' }).split('\n').filter(Boolean).length;
    } catch {
      return 0; // pgrep exits 1 when nothing matches
    }
  };

  async function openPage() {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    await expandGroup(page, 'null');
    return page;
  }

  async function openTerminal(page) {
    await page.click('.tree-item:has-text("fixture")');
    await page.click('#conn-btn-terminal');
    await waitForTerminalText(page, /^\$\s*$/m, 'the remote prompt', 30000);
  }

  before(async () => {
    sshd = await startSshd();
    app = await startServer();
    browser = await launchBrowser();
    const page = await browser.context.newPage();
    await page.goto(app.url);
    await invoke(page, 'db_add_server', {
      server: { name: 'fixture', host: 'LOCALHOST', port: sshd.port, user: sshd.user, auth_type: 'password', password: sshd.password },
    });
    await page.close();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await sshd?.stop();
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('both pages use terminal 1; each sees and types into its own session only', async () => {
    const a = await openPage();
    const b = await openPage();
    await openTerminal(a);
    await openTerminal(b);
    const ids = async (page) => page.$$eval('.tab[data-session-id]', (tabs) => tabs.map((t) => t.dataset.sessionId));
    assert.deepEqual(await ids(a), ['1']);
    assert.deepEqual(await ids(b), ['1']);
    assert.equal(sshClients(), 2);

    await a.keyboard.type('echo from-a-$((6*7))\n');
    await b.keyboard.type('echo from-b-$((6*8))\n');
    await waitForTerminalText(a, /^from-a-42$/m, 'page A\'s answer');
    await waitForTerminalText(b, /^from-b-48$/m, 'page B\'s answer');
    assert.doesNotMatch(await terminalText(a), /from-b/);
    assert.doesNotMatch(await terminalText(b), /from-a/);

    // B goes away: its session ends after the grace period, A's keeps working.
    await b.close();
    await waitFor(() => sshClients() === 1, 'the closed page\'s session to end', GONE_MS);
    await a.keyboard.type('echo still-$((2+3))\n');
    await waitForTerminalText(a, /^still-5$/m, 'page A after B left');

    // A reload is a new page: the old one's session ends, nothing is left running.
    await a.reload();
    await a.waitForSelector('.tree-group-header[data-group-id="null"]');
    await waitFor(() => sshClients() === 0, 'the reloaded page\'s old session to end', GONE_MS);
    assert.equal(await a.evaluate(() => window.__TIDECREST__.invoke('app_build_version')), '1.0.7.1');
    await a.close();
  });
});
