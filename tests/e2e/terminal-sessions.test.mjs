// Terminal sessions against the sshd fixture through the page: stored passwords reach only the
// prompt they belong to (through the password helper, never typed into the terminal), the
// page's question for what nothing answers, failures and lost connections, and a paste into a
// program that does not read.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup, invoke, terminalText, waitForTerminalText } from './support/page.mjs';
import { canRunSshd, fixtureServer, startSshd } from './support/sshd.mjs';

const PROMPT = /^\$\s*$/m;

describe('terminal sessions', { skip: !canRunSshd() && 'the sshd fixture needs root' }, () => {
  let sshd;
  let app;
  let browser;
  let page;

  const server = (name, extra) => fixtureServer(sshd, name, extra);

  async function openTerminal(name) {
    await page.click(`.tree-item:has-text("${name}")`);
    await page.click('#conn-btn-terminal');
  }

  async function closeAllTabs() {
    while (await page.locator('.tab[data-session-id] .tab-close').count()) {
      // The close mark shows on hover.
      await page.locator('.tab[data-session-id] .tab-close').first().click({ force: true });
    }
  }

  const askpassShown = () => page.locator('#askpass-modal').evaluate((el) => !el.classList.contains('hidden'));

  before(async () => {
    sshd = await startSshd();
    app = await startServer();
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    // The jump host takes the key and holds a password that must never be used; the target
    // (the same server, reached from the jump as "localhost") takes its password.
    await invoke(page, 'db_add_server', {
      server: server('jumped', {
        host: 'localhost', tunnel_enabled: true, tunnel_host: '127.0.0.1', tunnel_port: sshd.port,
        tunnel_user: sshd.user, tunnel_auth_type: 'key', tunnel_key_path: sshd.keyPath, tunnel_password: 'jump-secret-never-sent',
      }),
    });
    await invoke(page, 'db_add_server', { server: server('asks', { password: null }) });
    await invoke(page, 'db_add_server', { server: server('direct') });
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

  test('a key jump and a password target log in without a question; a later "password:" gets only what is typed', async () => {
    await openTerminal('jumped');
    await waitForTerminalText(page, PROMPT, 'the remote prompt', 30000);
    assert.equal(await askpassShown(), false);
    await page.keyboard.type("printf 'pass''word: '; read -r x; echo \"GOT[$x]\"\n");
    await waitForTerminalText(page, /^password: +$/m, 'the script\'s prompt');
    await page.keyboard.type('typed\n');
    await waitForTerminalText(page, /^GOT\[typed\]$/m, 'what the user typed, and only that');
    assert.doesNotMatch(await terminalText(page), /jump-secret/);
    await closeAllTabs();
  });

  test('no stored password: the dialog shows the client\'s prompt; OK logs in, cancel fails and Enter tries again', async () => {
    await openTerminal('asks');
    await waitFor(askpassShown, 'the password question');
    assert.equal(await page.textContent('#askpass-title'), 'asks');
    assert.equal(await page.textContent('#askpass-prompt'), `${sshd.user}@127.0.0.1's password: `);
    assert.equal(await page.getAttribute('#askpass-input', 'type'), 'password');
    await page.fill('#askpass-input', sshd.password);
    await page.keyboard.press('Enter');
    await waitForTerminalText(page, PROMPT, 'the prompt after the answer', 30000);
    await closeAllTabs();

    await openTerminal('asks');
    await waitFor(askpassShown, 'the question again');
    await page.click('#askpass-modal .askpass-cancel');
    await waitForTerminalText(page, /\[연결 실패\] Enter: 다시 연결 · Esc: 닫기/, 'the failure line');
    assert.equal(await askpassShown(), false, 'a cancel asks nothing more');
    await page.locator('.xterm-instance.active').click();
    await page.keyboard.press('Enter');
    await waitFor(askpassShown, 'the question of the new attempt');
    await page.fill('#askpass-input', sshd.password);
    await page.click('#askpass-modal .askpass-ok');
    await waitForTerminalText(page, PROMPT, 'the prompt after trying again', 30000);
    await closeAllTabs();
  });

  test('a lost connection says so and connects again by itself', async () => {
    await openTerminal('direct');
    await waitForTerminalText(page, PROMPT, 'the remote prompt', 30000);
    // The server side of the session goes away as a crashed server would.
    execFileSync('pkill', ['-KILL', '-f', `^sshd: ${sshd.user}`]);
    await waitForTerminalText(page, /\[연결 끊김\]/, 'the lost-connection line');
    await waitForTerminalText(page, /\[다시 연결 1\/5: 1초 후/, 'the first try announced');
    await waitForTerminalText(page, /\[다시 연결 1\/5…\][\s\S]*^\$\s*$/m, 'the prompt of the new session', 30000);
    await page.keyboard.type('echo again-$((6*7))\n');
    await waitForTerminalText(page, /^again-42$/m, 'a command in the new session');
    await closeAllTabs();
  });

  test('a refused connection keeps its tab with the client\'s message; Esc closes it', async () => {
    await invoke(page, 'db_add_server', { server: server('nowhere', { port: 1 }) });
    await page.goto(app.url);
    await page.waitForSelector('.tree-group-header[data-group-id="null"]');
    await expandGroup(page, 'null');
    await openTerminal('nowhere');
    await waitForTerminalText(page, /Connection refused/, 'the client\'s message');
    await waitForTerminalText(page, /\[연결 실패\] Enter: 다시 연결 · Esc: 닫기/, 'the failure line');
    await page.locator('.xterm-instance.active').click();
    await page.keyboard.press('Escape');
    await waitFor(async () => (await page.locator('.tab[data-session-id]').count()) === 0, 'the tab to close');
  });

  test('a 20 MiB paste into a program that does not read leaves the window and other tabs working', async () => {
    // The seeded local shell is in the first group.
    await expandGroup(page, 1);
    await openTerminal('localhost');
    await waitForTerminalText(page, /[#$]\s*$/m, 'the local prompt');
    await page.keyboard.type('stty -icanon -echo; sleep 600\n');
    await page.waitForTimeout(300);
    // The main loop's answer time, seen from a second page that does nothing else, while the
    // first hands over the paste and the paste then waits for a program that never reads it.
    const watcher = await browser.context.newPage();
    await watcher.goto(app.url);
    await watcher.waitForSelector('.tree-group-header');
    const pasted = page.evaluate(() => {
      const area = document.querySelector('.xterm-instance.active textarea');
      const data = new DataTransfer();
      data.setData('text/plain', 'p'.repeat(20 << 20));
      area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    const answers = [];
    for (let i = 0; i < 20; i++) {
      const t = Date.now();
      await invoke(watcher, 'app_build_version');
      answers.push(Date.now() - t);
      await watcher.waitForTimeout(100);
    }
    await pasted;
    await watcher.close();
    answers.sort((a, b) => a - b);
    console.log(`main loop answers during the paste: median ${answers[10]} ms, slowest ${answers[19]} ms`);
    await openTerminal('localhost');
    await waitForTerminalText(page, /[#$]\s*$/m, 'a second local prompt');
    await page.keyboard.type('echo other-$((6*7))\n');
    await waitForTerminalText(page, /^other-42$/m, 'the other tab\'s answer');
    await closeAllTabs();
    const sleeping = () => {
      try {
        return execFileSync('pgrep', ['-f', '^sleep 600$'], { encoding: 'utf8' }).trim() !== '';
      } catch {
        return false;
      }
    };
    await waitFor(() => !sleeping(), 'the closed tab\'s program to end');
  });
});
