// The two panes of the shown SFTP tab as the end-to-end tests drive them: moving a pane to a
// folder the way its breadcrumb would, finding rows, and waiting for what a pane's status says.
import { waitFor } from './app.mjs';

// `pageOf()` and `serverId()` give the page and the tab's server when asked: a suite makes them
// in its set-up, after it has made these.
export function sftpPanes(pageOf, serverId) {
  const navigate = (pane, path) =>
    pageOf().evaluate(
      async ([id, p, which]) => {
        const view = await import('/files/browser-view.js');
        await (which === 'remote' ? view.sftpNavigate(id, p) : view.localNavigate(id, p));
      },
      [serverId(), path, pane],
    );
  const list = (pane) => pageOf().locator(`.sftp-container.active [data-role="${pane}-file-list"]`);
  const row = (pane, name) => list(pane).locator(`.sftp-file-row:has(.sftp-file-label:text-is("${name}"))`);
  const status = (pane) => pageOf().locator(`.sftp-container.active [data-role="${pane}-status"]`);
  // A finished plan's status is soon replaced by the fresh listing's, so every status text is
  // logged from the tab's opening; a wait takes the first match and forgets what came before it.
  const logStatuses = () =>
    pageOf().evaluate(() => {
      window.__statusLog = { local: [], remote: [] };
      for (const pane of ['local', 'remote']) {
        const el = document.querySelector(`.sftp-container.active [data-role="${pane}-status"]`);
        new MutationObserver(() => window.__statusLog[pane].push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
      }
    });
  const takeStatus = (pane, pattern) =>
    pageOf().evaluate(([p, source, flags]) => {
      const log = window.__statusLog[p];
      const re = new RegExp(source, flags);
      const at = log.findIndex((t) => re.test(t));
      if (at < 0) return null;
      return log.splice(0, at + 1).at(-1);
    }, [pane, pattern.source, pattern.flags]);
  // The first logged status of `pane` that matches; a time-out says what both panes show.
  const waitForStatus = async (pane, pattern, what, timeoutMs = 20000) => {
    let taken = null;
    try {
      await waitFor(async () => (taken = await takeStatus(pane, pattern)) != null, what, timeoutMs);
    } catch (e) {
      throw new Error(`${e.message}; local status: ${await status('local').textContent()}; remote status: ${await status('remote').textContent()}`);
    }
    return taken;
  };
  return { navigate, list, row, status, logStatuses, takeStatus, waitForStatus };
}
