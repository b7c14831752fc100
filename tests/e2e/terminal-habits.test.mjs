// A local shell's terminal in Chromium against the real program, used the way a Linux terminal
// is: the copy and paste keys, the right-click menu, find in the scrollback, addresses opened
// with Ctrl+click, and the session's size following every change of the terminal's size.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, waitFor } from './support/app.mjs';
import { expandGroup } from './support/page.mjs';

describe('terminal habits', () => {
  let app;
  let browser;
  let page;

  // The lines of terminal `n` (in opening order) from its buffer, scrollback included; works
  // whichever pane shows it.
  const linesOf = (n) =>
    page.evaluate((i) => {
      const buffer = window.__terms[i].buffer.active;
      const lines = [];
      for (let y = 0; y < buffer.length; y++) lines.push(buffer.getLine(y).translateToString(true));
      return lines;
    }, n);

  const waitForLine = async (n, pattern, what) => {
    try {
      return await waitFor(async () => (await linesOf(n)).map((l) => pattern.exec(l)).findLast(Boolean), what);
    } catch (e) {
      throw new Error(`${e.message}; terminal ${n} holds:\n${(await linesOf(n)).join('\n').trim()}`);
    }
  };

  const shell = (command) => page.keyboard.type(`${command}\n`);
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const sizeOf = (n) => page.evaluate((i) => ({ rows: window.__terms[i].rows, cols: window.__terms[i].cols }), n);

  // The middle of the last place terminal `n` shows `text`, in page coordinates.
  const pointAt = (n, text) =>
    page.evaluate(
      ([i, wanted]) => {
        const term = window.__terms[i];
        const buffer = term.buffer.active;
        for (let y = buffer.viewportY + term.rows - 1; y >= buffer.viewportY; y--) {
          const x = buffer.getLine(y)?.translateToString(true).lastIndexOf(wanted) ?? -1;
          if (x < 0) continue;
          const r = term.element.querySelector('.xterm-screen').getBoundingClientRect();
          const w = r.width / term.cols;
          const h = r.height / term.rows;
          return { x: r.left + (x + wanted.length / 2) * w, y: r.top + (y - buffer.viewportY + 0.5) * h };
        }
        return null;
      },
      [n, text],
    );

  const openLocalTab = async () => {
    const count = await page.evaluate(() => window.__terms.length);
    await page.click('.tree-item:has-text("localhost")');
    await page.click('#conn-btn-terminal');
    await waitFor(() => page.evaluate((c) => window.__terms.length > c && window.__terms[c].element, count), 'a new terminal');
    await waitForLine(count, /[#$]\s*$/, 'the local shell prompt');
    return count;
  };

  const terminalMenu = async () => {
    await page.click('.xterm-instance.active .xterm-screen', { button: 'right', position: { x: 200, y: 120 } });
    return page.$$eval('#term-ctx-menu:not(.hidden) .context-item', (rows) => rows.map((r) => r.textContent));
  };
  const chooseInMenu = (label) => page.click(`#term-ctx-menu .context-item:text-is("${label}")`);

  before(async () => {
    app = await startServer();
    browser = await launchBrowser();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.origin });
    page = await browser.context.newPage();
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.goto(app.url);
    // Keeps every terminal tab the page creates, in opening order.
    await page.evaluate(() => {
      window.__terms = [];
      const Base = window.Terminal;
      window.Terminal = class extends Base {
        constructor(options) {
          super(options);
          window.__terms.push(this);
        }
      };
    });
    await page.waitForSelector('.tree-group-header[data-group-id="1"]');
    await expandGroup(page, 1);
    await openLocalTab();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    // The local shells may still be writing their history into the home as they end.
    if (app) rmSync(app.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  test('Ctrl+Shift+C copies the selection; Ctrl+Shift+V and Shift+Insert paste it, bracketed when asked', async () => {
    await shell('echo COPY-$((4700+11))');
    await waitForLine(0, /^COPY-4711$/, 'the echoed word');
    const word = await pointAt(0, 'COPY-4711');
    await page.mouse.dblclick(word.x, word.y);
    await page.keyboard.press('Control+Shift+KeyC');
    assert.equal(await clipboard(), 'COPY-4711');

    // cat -v shows the bytes it is given, with bracketed paste asked for as an editor would. Had
    // one of the keys reached it as a control character, cat would have been interrupted (Ctrl-C)
    // or would show it (^V, ^F).
    const file = join(app.home, 'pasted');
    await shell(`printf '\\033[?2004h'; cat -v > ${file}; printf '\\033[?2004l'`);
    const pastes = async () => (await linesOf(0)).join('\n').split('COPY-4711').length - 1;
    const before = await pastes();
    await page.keyboard.press('Control+Shift+KeyV');
    await waitFor(async () => (await pastes()) === before + 1, 'the pasted text echoed');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Shift+Insert');
    await waitFor(async () => (await pastes()) === before + 2, 'the text pasted again');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+Shift+KeyC');
    await page.keyboard.press('Control+Shift+KeyF');
    await page.keyboard.press('Escape');
    await shell('end');
    await page.keyboard.press('Control+D');
    await waitFor(() => existsSync(file) && readFileSync(file, 'utf8').endsWith('end\n'), 'cat to finish its file');
    const pasted = '^[[200~COPY-4711^[[201~\n';
    assert.equal(readFileSync(file, 'utf8'), `${pasted}${pasted}end\n`);

    // Where the browser refuses the clipboard, the user is told so.
    await browser.context.clearPermissions();
    try {
      await page.keyboard.press('Control+Shift+KeyV');
      await page.waitForSelector('.sftp-toast:has-text("클립보드를 읽을 수 없습니다")');
    } finally {
      await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.origin });
    }
  });

  test('the right-click menu copies, pastes, selects all, finds and clears', async () => {
    await shell('echo MENU-$((1+1))-MARK');
    await waitForLine(0, /^MENU-2-MARK$/, 'the marker');
    assert.deepEqual(await terminalMenu(), ['복사', '붙여넣기', '모두 선택', '찾기', '지우기', '입력 동시 전송', '기록 시작', '기록 폴더 열기']);
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#term-ctx-menu'), true, 'Escape closes the menu');

    await terminalMenu();
    await chooseInMenu('모두 선택');
    await terminalMenu();
    await chooseInMenu('복사');
    const copied = await clipboard();
    assert.match(copied, /^COPY-4711$/m, 'the scrollback is copied too');
    assert.match(copied, /^MENU-2-MARK$/m);

    await page.evaluate(() => navigator.clipboard.writeText('echo FROM-MENU-$((3*3))'));
    await terminalMenu();
    await chooseInMenu('붙여넣기');
    await waitForLine(0, /echo FROM-MENU-\$\(\(3\*3\)\)$/, 'the pasted command at the prompt');
    await page.keyboard.press('Enter');
    await waitForLine(0, /^FROM-MENU-9$/, 'the pasted command run');

    await terminalMenu();
    await chooseInMenu('찾기');
    assert.equal(await page.evaluate(() => document.activeElement.matches('.xterm-instance.active .term-find-input')), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('.xterm-instance.active .term-find-bar'), true);

    await terminalMenu();
    await chooseInMenu('지우기');
    await waitFor(async () => !(await linesOf(0)).some((l) => l.includes('MENU-2-MARK')), 'the output cleared');
    const { rows } = await sizeOf(0);
    assert.equal(await page.evaluate(() => window.__terms[0].buffer.active.length), rows, 'no scrollback is left');
    // The keys typed next still reach the shell.
    await shell('echo AFTER-$((2+3))');
    await waitForLine(0, /^AFTER-5$/, 'the shell answering after the clear');
  });

  test('find counts the matches in the scrollback and steps through them', async () => {
    // The quotes keep the command line itself from matching.
    await shell('for i in $(seq 17); do echo "nee""dle $i"; seq 3; done');
    await waitForLine(0, /^needle 17$/, 'the printed lines');
    await page.keyboard.press('Control+Shift+KeyF');
    const bar = '.xterm-instance.active .term-find-bar';
    assert.equal(await page.evaluate(() => document.activeElement.matches('.xterm-instance.active .term-find-input')), true);
    await page.keyboard.type('NEEDLE');
    const place = async () => {
      const m = /^(\d+)\/(\d+)$/.exec(await page.textContent(`${bar} .term-find-count`));
      return m && { at: Number(m[1]), of: Number(m[2]) };
    };
    const first = await waitFor(async () => (await place())?.of === 17 && place(), 'a count of 17');
    assert.ok(first.at >= 1, `a current match: ${first.at}`);
    const selected = () => page.evaluate(() => ({ text: window.__terms[0].getSelection(), row: window.__terms[0].getSelectionPosition()?.start.y }));
    assert.equal((await selected()).text, 'needle');

    // Each step moves the count by one, round the ends, and the selection to that match: the
    // matches' rows rise with their places.
    const rowAt = new Map([[first.at, (await selected()).row]]);
    const press = (key) => () => page.keyboard.press(key);
    const click = (button) => () => page.click(`${bar} ${button}`);
    const steps = [
      [press('Enter'), 1],
      [press('Enter'), 1],
      [press('Shift+Enter'), -1],
      [press('Shift+Enter'), -1],
      [press('Shift+Enter'), -1],
      [click('.term-find-next'), 1],
      [click('.term-find-prev'), -1],
      // The buttons leave the words focused: Enter goes on searching.
      [press('Enter'), 1],
    ];
    for (const [act, delta] of steps) {
      const from = (await place()).at;
      await act();
      const now = await place();
      assert.deepEqual(now, { at: ((from - 1 + delta + 17) % 17) + 1, of: 17 }, `from ${from} by ${delta}`);
      const { text, row } = await selected();
      assert.equal(text, 'needle');
      rowAt.set(now.at, row);
    }
    const rows = [...rowAt].sort(([a], [b]) => a - b).map(([, row]) => row);
    assert.ok(rows.length >= 3 && rows.every((row, i) => i === 0 || row > rows[i - 1]), `rows by place: ${rows}`);

    await page.fill(`${bar} .term-find-input`, 'no-such-words');
    await waitFor(async () => (await page.textContent(`${bar} .term-find-count`)) === '0/0', 'no match');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden(bar), true);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')), true, 'the terminal has the focus again');
  });

  test('Ctrl+click opens an address through the opener; a plain click opens nothing', async () => {
    const plain = 'http://links.test/plain-click';
    const target = 'https://links.test/ctrl-click?from=terminal';
    await browser.context.route(/^https?:\/\/links\.test\//, (route) => route.fulfill({ contentType: 'text/html', body: 'opened' }));
    const opened = [];
    browser.context.on('page', (p) => opened.push(p));
    await shell(`clear; echo ${plain}; echo ${target}`);
    await waitForLine(0, /^https:\/\/links\.test\/ctrl-click\?from=terminal$/, 'the printed addresses');

    const a = await pointAt(0, plain);
    await page.mouse.move(a.x, a.y);
    await page.mouse.click(a.x, a.y);
    const b = await pointAt(0, target);
    await page.mouse.move(b.x, b.y);
    await page.keyboard.down('Control');
    await page.mouse.click(b.x, b.y);
    await page.keyboard.up('Control');
    // Pages are announced in the order they open: the plain click's would come first.
    await waitFor(() => opened.length > 0, 'a page opened');
    await waitFor(() => opened[0].url() !== 'about:blank', 'the opened page to load');
    assert.deepEqual(opened.map((p) => p.url()), [target]);
    assert.match(page.url(), /^http:\/\/127\.0\.0\.1:/, 'the page itself stayed');
    await opened[0].close();
  });

  test('the session hears of every new size: font keys, a tab shown again after the window changed, a move to another pane', async () => {
    const stty = async (n, tag) => {
      await shell(`echo ${tag} $(stty size)`);
      const [, rows, cols] = await waitForLine(n, new RegExp(`^${tag} (\\d+) (\\d+)$`), `stty in terminal ${n}`);
      return { rows: Number(rows), cols: Number(cols) };
    };
    const changed = (n, from) =>
      waitFor(async () => {
        const now = await sizeOf(n);
        return (now.rows !== from.rows || now.cols !== from.cols) && now;
      }, `terminal ${n} to take a new size`);

    await page.click('.xterm-instance.active .xterm-screen');
    const start = await sizeOf(0);
    assert.deepEqual(await stty(0, 'AT-START'), start);

    await page.keyboard.press('Control+Equal');
    await page.keyboard.press('Control+Equal');
    const larger = await changed(0, start);
    assert.ok(larger.cols < start.cols, 'a larger font leaves fewer columns');
    assert.deepEqual(await stty(0, 'AFTER-FONT'), larger);

    const second = await openLocalTab();
    const secondBefore = await sizeOf(second);
    await page.setViewportSize({ width: 900, height: 600 });
    await changed(second, secondBefore);
    assert.deepEqual(await sizeOf(0), larger, 'the hidden terminal kept its size');
    await page.click('.tab[data-session-id="1"]');
    const shown = await changed(0, larger);
    assert.deepEqual(await stty(0, 'SHOWN-AGAIN'), shown);

    await page.click('.tab[data-session-id="1"]', { button: 'right' });
    await page.click('#tab-ctx-menu .context-item:has-text("오른쪽 새 패널로 이동")');
    const docked = await changed(0, shown);
    assert.deepEqual(await stty(0, 'DOCKED'), docked);
  });
});
