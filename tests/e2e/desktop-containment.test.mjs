// The desktop window shows our own page and nothing else: a page that tries to go elsewhere stays
// where it is and its address goes to the default browser; a foreign page gets no answer from the
// bridge; the developer tools stay off unless asked for; and when the page's web process dies the
// page comes back and what it opened is ended.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { BIN, isolatedEnv, scratchHome, waitFor, whileRunning } from './support/app.mjs';
import { findWindows, startXvfb } from './support/xvfb.mjs';
import { HEIGHT, WIDTH, measureSpots, pause, pointer } from './support/desktop-pointer.mjs';

let x;
let ui;
let spots;
before(async () => {
  x = await startXvfb();
  ui = pointer(x.display);
  spots = await measureSpots();
});
after(async () => {
  await x?.stop();
});

// A scratch home whose default browser is a stand-in that writes each address it is given to
// `opened`.
function homeWithOpener() {
  const home = scratchHome();
  const opened = join(home, 'opened');
  mkdirSync(join(home, '.local/share/applications'), { recursive: true });
  mkdirSync(join(home, '.config'), { recursive: true });
  writeFileSync(join(home, '.local/share/applications/tc-opener.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=opener stand-in', 'NoDisplay=true',
    `Exec=/bin/sh -c 'echo "$1" >> ${opened}' sh %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', '',
  ].join('\n'));
  writeFileSync(join(home, '.config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=tc-opener.desktop\nx-scheme-handler/https=tc-opener.desktop\n');
  return { home, opened };
}

// Runs the window with `env` added until `body` ends.
async function withWindow(home, env, body) {
  const app = spawn(BIN, [], {
    env: isolatedEnv(home, { DISPLAY: x.display, GSETTINGS_BACKEND: 'memory', NO_AT_BRIDGE: '1', ...env }),
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  try {
    await whileRunning(app, async () => {
      await waitFor(() => findWindows(x.display, '^Tidecrest').then((w) => w.length > 0), 'the window', 40000);
      await body(app);
    });
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

test('a page that tries to leave stays, its address goes to the browser, and the bridge never answers it', async () => {
  // Shown in place of ours through the test-only TIDECREST_TEST_FOREIGN_PAGE: it asks the bridge
  // for the catalogue, then tries to go elsewhere, and reports to this server.
  const reports = {};
  const requested = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    requested.push(url.pathname);
    if (url.pathname === '/report') Object.assign(reports, Object.fromEntries(url.searchParams));
    res.setHeader('Content-Type', 'text/html');
    res.end(url.pathname !== '/foreign' ? '' : `<!DOCTYPE html><script>
      const report = (k, v) => fetch('/report?' + k + '=' + encodeURIComponent(v));
      (async () => {
        const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
        const asked = ipc ? ipc.postMessage(JSON.stringify({ invoke: 'db_add_group', id: 1, args: { name: 'foreign', parentId: null } }))
          .then((r) => 'reply ' + r, () => 'rejected') : Promise.resolve('no handler');
        await report('bridge', await Promise.race([asked, new Promise((r) => setTimeout(() => r('no reply'), 2000))]));
        location.href = '/away';
        setTimeout(() => report('still', location.pathname), 1500);
      })();
    </script>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const { home, opened } = homeWithOpener();
  try {
    await withWindow(home, { TIDECREST_TEST_FOREIGN_PAGE: `${origin}/foreign` }, async () => {
      await waitFor(() => reports.still, 'the foreign page to report', 20000);
      // WebKit settles an unanswered message with undefined once the shell lets go of it.
      assert.match(reports.bridge, /^(no reply|rejected|reply undefined)$/, `the bridge answered a foreign page: ${reports.bridge}`);
      const groups = execFileSync('sqlite3', [join(home, '.local/share/io.tidecrest.Tidecrest/servers.db'), 'SELECT name FROM groups'], { encoding: 'utf8' });
      assert.doesNotMatch(groups, /foreign/, 'nothing ran');
      assert.equal(reports.still, '/foreign', 'the view stayed where it was');
      assert.ok(!requested.includes('/away'), 'the view never loaded the other address');
      await waitFor(() => existsSync(opened), 'the default browser to be asked');
      assert.equal(readFileSync(opened, 'utf8'), `${origin}/away\n`);
    });
  } finally {
    server.close();
  }
});

test('the developer tools open only when the environment asks for them', async () => {
  // Right-click on the dashboard, then take the menu's first entry, if there is a menu. The
  // inspector opens docked in the window's lower part: a share of it that changed says it opened.
  const inspectorFromMenu = async () => {
    await ui.waitDrawn(ui.around(spots.group), 'the tree');
    const { x: px, y: py } = spots.terminal;
    await ui.xdo('mousemove', String(Math.round(px)), String(Math.round(py)));
    await pause(500);
    const before = await ui.screen();
    await ui.xdo('click', '3');
    await pause(1000);
    await ui.xdo('key', 'Down', 'Return');
    await pause(3000);
    const after = await ui.screen();
    let changed = 0;
    let all = 0;
    for (let y = HEIGHT / 2; y < HEIGHT; y += 4) {
      for (let x0 = 0; x0 < WIDTH; x0 += 4) {
        const o = (y * before.width + x0) * 4;
        all += 1;
        if (before.rgba.readUInt32BE(o) !== after.rgba.readUInt32BE(o)) changed += 1;
      }
    }
    return (await findWindows(x.display, 'Inspector')).length > 0 || changed / all > 0.2;
  };
  await withWindow(scratchHome(), {}, async () => {
    assert.equal(await inspectorFromMenu(), false);
  });
  await withWindow(scratchHome(), { TIDECREST_DEVTOOLS: '1' }, async () => {
    assert.equal(await inspectorFromMenu(), true, 'the menu offers them when asked for');
  });
});

test('when the web process dies the page comes back and its terminal is ended', async () => {
  const children = (pid, name) => {
    try {
      return execFileSync('pgrep', ['-P', String(pid), ...(name ? ['-f', name] : [])], { encoding: 'utf8' })
        .split('\n').filter(Boolean).map(Number);
    } catch {
      return []; // pgrep exits 1 when nothing matches
    }
  };
  await withWindow(scratchHome(), {}, async (app) => {
    const webKit = new Set([...children(app.pid, 'WebKit')]);
    await ui.openLocalShell(spots, 'containment-shell.png');
    const shell = await waitFor(() => children(app.pid).find((p) => !webKit.has(p) && !children(app.pid, 'WebKit').includes(p)), 'the local shell');
    const [web] = children(app.pid, 'WebKitWebProcess');
    assert.ok(web, 'a web process');
    process.kill(web, 'SIGKILL');
    await waitFor(() => !children(app.pid).includes(shell), 'the shell of the dead page to end', 15000);
    // The page is shown again: its tree comes back where it was.
    await waitFor(() => children(app.pid, 'WebKitWebProcess').some((p) => p !== web), 'a new web process', 15000);
    await ui.waitDrawn(ui.around(spots.group), 'the tree of the page shown again');
  });
});
