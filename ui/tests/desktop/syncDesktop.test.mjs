// The desktop program as a third device: the same account signed in inside
// the real window and in a Chromium profile, against one real backend on the
// address the program was built for. A rename in Chromium appears in the
// window through realtime, and a rename in the window appears in Chromium;
// with the server stopped the window reads "Offline" and sends its edit when
// the server is back.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import net from 'node:net';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';
import { buildUiFor, serveFolder, startBackend, stopBackends } from '../browser/identityE2e.mjs';
import {
  composeNote,
  createAccountKey,
  listedTitles,
  openBrowserDevice,
  renameNote,
  waitForStatus,
  waitForTitle,
} from '../browser/syncDevicePage.mjs';

const BUILT_BACKEND_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);
const PASSPHRASE = 'Lantern shelf 73 drawers';

function portIsFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer().once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

describe('the desktop program as one of the devices', () => {
  let backend;
  let desktop;
  let uiDir;
  let site;
  let browser;
  let page;

  before(async () => {
    assert.ok(await portIsFree(BUILT_BACKEND_PORT), `port ${BUILT_BACKEND_PORT} (the built backend address) is in use`);
    // One address signs in twice (Node for Chromium, the window itself): no resend gap.
    backend = await startBackend({ port: BUILT_BACKEND_PORT, codeResendGap: 0 });
    const email = `third-device-${Date.now()}@example.com`;
    await createAccountKey(await backend.signUp(email), PASSPHRASE);
    uiDir = await buildUiFor(backend.url);
    site = await serveFolder(uiDir);
    const { session } = await backend.signUp(email);
    ({ browser, page } = await openBrowserDevice({ session, backendUrl: backend.url, siteUrl: site.url, passphrase: PASSPHRASE }));
    desktop = await startDesktop();
    await signInOnDesktop(email);
  });

  after(async () => {
    await desktop?.stop();
    await browser?.close();
    await site?.close();
    await stopBackends();
    if (uiDir) await fsp.rm(uiDir, { recursive: true, force: true });
  });

  const present = (css) => desktop.execute((s) => document.querySelector(s) !== null, css);

  /** Signs the existing account in inside the window and unlocks it with the passphrase, ending on the notes. */
  async function signInOnDesktop(email) {
    await desktop.open('/');
    await desktop.waitFor(() => present('main[data-screen="welcome"] button'), 'the welcome screen', 15000);
    await desktop.click('main[data-screen="welcome"] button');
    await desktop.waitFor(() => present('input[aria-label="Email"]'), 'the sign-in screen');
    await desktop.sendKeys('input[aria-label="Email"]', email);
    await desktop.click('button[aria-label="Send code"]');
    await desktop.waitFor(() => present('input[aria-label="6-digit code"]'), 'the code step');
    await desktop.sendKeys('input[aria-label="6-digit code"]', await backend.latestCode(email));
    await desktop.click('button[aria-label="Verify code"]');
    await desktop.waitFor(() => present('#velliq-master-key'), 'the key screen', 15000);
    await desktop.sendKeys('#velliq-master-key', PASSPHRASE);
    await desktop.click('button[aria-label="Unlock with master key"]');
    await desktop.waitFor(async () => /^\/(journal|notes)/.test(new URL(await desktop.currentUrl()).pathname), 'the workspace', 60000);
    await desktop.open('/notes');
    await desktop.waitFor(() => present('button[aria-label="Sync status: Synced"]'), 'the first run to finish', 30000);
  }

  /** The titles the window's notes list shows. */
  const desktopTitles = () =>
    desktop.execute(() => [...document.querySelectorAll('.velliq-list-pane .velliq-entry-row-title-text')].map((el) => el.textContent));

  /** Renames a listed note in the window through its context menu. */
  async function renameOnDesktop(from, to) {
    const row = await desktop.waitFor(
      () =>
        desktop.execute(
          (title) => [...document.querySelectorAll('.velliq-list-pane .velliq-entry-row')].find((el) => el.textContent.includes(title)),
          from,
        ),
      `the note "${from}" in the window`,
    );
    await desktop.execute((el) => {
      const box = el.getBoundingClientRect();
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 40, clientY: box.top + 20 }));
    }, row);
    const item = await desktop.waitFor(
      () => desktop.execute(() => [...document.querySelectorAll('[role="menuitem"]')].find((el) => el.textContent === 'Rename')),
      'the entry menu',
    );
    await desktop.click(item);
    await desktop.waitFor(() => present('input[aria-label="Rename note"]'), 'the rename field');
    await desktop.execute(() => document.querySelector('input[aria-label="Rename note"]').select());
    await desktop.sendKeys('input[aria-label="Rename note"]', `${to}\uE007`);
    await desktop.waitFor(async () => (await desktopTitles()).includes(to), `"${to}" in the window`);
  }

  it('a note renamed in Chromium appears in the desktop window through realtime', async (t) => {
    await composeNote(page, 'Seen from three places');
    await desktop.waitFor(async () => (await desktopTitles()).includes('Seen from three places'), 'the new note in the window', 15000);
    const started = Date.now();
    await renameNote(page, 'Seen from three places', 'Renamed in Chromium');
    await desktop.waitFor(async () => (await desktopTitles()).includes('Renamed in Chromium'), 'the rename in the window', 2000);
    t.diagnostic(`Chromium → window in ${Date.now() - started} ms`);
    assert.ok(!(await desktopTitles()).includes('Seen from three places'));
  });

  it('a note renamed in the desktop window appears in Chromium through realtime', async (t) => {
    const started = Date.now();
    await renameOnDesktop('Renamed in Chromium', 'Renamed in the window');
    await waitForTitle(page, 'Renamed in the window', 2000);
    t.diagnostic(`window → Chromium in ${Date.now() - started} ms`);
    // Both settle with nothing left to send, the old title gone everywhere.
    await waitForStatus(page, 'Synced');
    await desktop.waitFor(() => present('button[aria-label="Sync status: Synced"]'), 'the window to read Synced', 15000);
    assert.ok(!(await listedTitles(page)).includes('Renamed in Chromium'));
    assert.ok(!(await desktopTitles()).includes('Renamed in Chromium'));
  });
  it('with the server stopped the window reads Offline and keeps the edit; back, Chromium gets it', async (t) => {
    // What the window logs from here on, for the failure report.
    await desktop.execute(() => {
      window.__velliqTestLog = [];
      const original = console.error.bind(console);
      console.error = (...args) => {
        window.__velliqTestLog.push(args.map((a) => (a instanceof Error ? `${a.name}: ${a.message}` : String(a))).join(' '));
        original(...args);
      };
    });
    await backend.server.stop();
    try {
      await renameOnDesktop('Renamed in the window', 'Renamed in the window offline');
      // WebKit words its failed requests its own way; they must still read as offline.
      await desktop
        .waitFor(() => present('button[aria-label="Sync status: Offline"]'), 'the window to read Offline', 10000)
        .catch(async (error) => {
          const shown = await desktop.execute(() =>
            document.querySelector('button[aria-label^="Sync status"]')?.getAttribute('aria-label'),
          );
          const log = await desktop.execute(() => window.__velliqTestLog.join('\n'));
          throw new Error(`${error.message}; the window shows "${shown}" and logged:\n${log}`);
        });
    } finally {
      await backend.server.start();
    }
    const restartedAt = Date.now();
    await waitForTitle(page, 'Renamed in the window offline', 45000);
    t.diagnostic(`converged ${Date.now() - restartedAt} ms after the server was back`);
    await desktop.waitFor(() => present('button[aria-label="Sync status: Synced"]'), 'the window to read Synced', 30000);
  });
});
