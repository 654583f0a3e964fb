// Sync without a button, in real Chromium: two browser profiles (two devices,
// each with its own database) on one account against one real backend. An
// edit on one reaches the other through realtime, also after the access
// token was refreshed while the channels were open; with the server stopped
// or the network cut both say "Offline" and keep working, and converge by
// themselves when it comes back; a conflict from an offline edit is resolved
// on one device and reaches the other.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { repoRoot } from './harness.mjs';
import { buildUiFor, serveFolder, startBackend, stopBackends } from './identityE2e.mjs';
import {
  composeNote as compose,
  createAccountKey,
  listedTitles as titles,
  openBrowserDevice,
  renameNote as rename,
  waitForStatus as status,
  waitForTitle,
} from './syncDevicePage.mjs';

const PASSPHRASE = 'Tidal-window 58 keys';
// Short access tokens, so that a refresh happens while the channels are open;
// longer than the client's 30 s refresh tick, which refreshes a token only
// when that tick comes, so a shorter one would lapse between ticks.
const TOKEN_SECONDS = 40;

describe('sync across two browser devices', () => {
  let backend;
  let uiDir;
  let site;
  let email;
  const browsers = [];
  const devices = [];
  /** What each device's page logged, for the failure report. */
  const logs = [[], []];

  before(async () => {
    // Each device signs the one address in on its own: no resend gap between their codes.
    backend = await startBackend({ accessTokenTtl: TOKEN_SECONDS, codeResendGap: 0 });
    uiDir = await buildUiFor(backend.url);
    site = await serveFolder(uiDir);
    email = `devices-${Date.now()}@example.com`;
    await createAccountKey(await backend.signUp(email), PASSPHRASE);
    for (const log of logs) {
      const { session } = await backend.signUp(email);
      const { browser, page } = await openBrowserDevice({
        session,
        backendUrl: backend.url,
        siteUrl: site.url,
        passphrase: PASSPHRASE,
        log,
      });
      browsers.push(browser);
      devices.push(page);
    }
  });

  after(async () => {
    // The pages' own account of what happened, next to the test report.
    const logDir = path.join(repoRoot, 'build/test-logs');
    await fsp.mkdir(logDir, { recursive: true });
    for (const [i, log] of logs.entries()) await fsp.writeFile(path.join(logDir, `syncDevices-device-${i + 1}.log`), log.join('\n'));
    for (const browser of browsers) await browser.close();
    await site?.close();
    await stopBackends();
    if (uiDir) await fsp.rm(uiDir, { recursive: true, force: true });
  });

  /** Waits until the server holds a version of an entry written at or after `since` (an ISO time). */
  async function serverHasEditSince(since, timeout) {
    const { client, userId } = await backend.signUp(email);
    const deadline = Date.now() + timeout;
    for (;;) {
      const { data, error } = await client.from('encrypted_entries').select('id').eq('user_id', userId).gte('updated_at', since);
      assert.equal(error, null);
      if (data.length > 0) return;
      if (Date.now() > deadline) assert.fail(`no entry reached the server since ${since} within ${timeout} ms`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  /** Cuts both devices off the backend and restores them, in one of the two ways a user meets. */
  const OUTAGES = [
    {
      name: 'the server stopped (connection refused)',
      cut: () => backend.server.stop(),
      restore: () => backend.server.start(),
    },
    {
      name: 'the network cut (the browser offline)',
      cut: () => Promise.all(browsers.map((browser) => browser.context.setOffline(true))),
      restore: () => Promise.all(browsers.map((browser) => browser.context.setOffline(false))),
    },
  ];

  it('an edit on one device appears on the other within 2 s, through realtime', async () => {
    const [a, b] = devices;
    await compose(a, 'Shared shopping list');
    await waitForTitle(b, 'Shared shopping list', 10000);
    const started = Date.now();
    await rename(a, 'Shared shopping list', 'Shared shopping list v2');
    await waitForTitle(b, 'Shared shopping list v2', 2000);
    console.log(`edit reached the other device in ${Date.now() - started} ms`);
  });

  for (const [index, outage] of OUTAGES.entries()) {
    it(`${outage.name}: both show Offline and keep saving; back, they converge by themselves`, async (t) => {
      const [a, b] = devices;
      const before = (await titles(a))[0];
      const onA = `Renamed offline on A ${index}`;
      const onB = `Written offline on B ${index}`;
      await outage.cut();
      const cutAt = Date.now();
      try {
        await rename(a, before, onA);
        await compose(b, onB);
        await status(a, 'Offline', 5000);
        await status(b, 'Offline', 5000);
        t.diagnostic(`Offline shown ${Date.now() - cutAt} ms after the cut`);
        // Still nothing reached the other device.
        assert.ok(!(await titles(b)).includes(onA));
        assert.ok(!(await titles(a)).includes(onB));
      } finally {
        await outage.restore();
      }
      const restoredAt = Date.now();
      await waitForTitle(b, onA, 45000);
      await waitForTitle(a, onB, 45000);
      await status(a, 'Synced', 15000);
      await status(b, 'Synced', 15000);
      t.diagnostic(`converged ${Date.now() - restoredAt} ms after the backend was back`);
      assert.deepEqual([...(await titles(a))].sort(), [...(await titles(b))].sort());
      assert.ok(!(await titles(a)).includes(before));
    });
  }

  it('an offline edit that meets another device’s edit is resolved on one device; the result reaches the other', async () => {
    const [a, b] = devices;
    await compose(a, 'Trip plan');
    await waitForTitle(b, 'Trip plan', 10000);
    await browsers[1].context.setOffline(true);
    try {
      const renamedOnA = new Date().toISOString();
      await rename(a, 'Trip plan', 'Trip plan from A');
      await rename(b, 'Trip plan', 'Trip plan from B');
      await status(b, 'Offline', 5000);
      // A's edit must be on the server before B is back: otherwise B's edit
      // arrives first and the conflict is (rightly) A's, not B's.
      await serverHasEditSince(renamedOnA, 15000);
    } finally {
      await browsers[1].context.setOffline(false);
    }
    // B comes back by itself, finds the server's version differs and shows the conflict.
    await status(b, 'Conflict - tap to resolve', 30000);
    await b.getByRole('button', { name: 'Sync status: Conflict - tap to resolve' }).click();
    await b.getByRole('heading', { name: 'Resolve conflict' }).waitFor({ timeout: 10000 });
    await b.getByRole('button', { name: 'Use Mine for block 1' }).click();
    await b.getByRole('button', { name: 'Save merged version' }).click();
    await b.getByText('Saved merged version.').waitFor();
    await waitForTitle(a, 'Trip plan from B', 10000);
    await status(a, 'Synced', 15000);
    await status(b, 'Synced', 15000);
    assert.ok(!(await titles(a)).includes('Trip plan from A'));
    assert.ok(!(await titles(b)).includes('Trip plan from A'));
  });

  it('notices keep flowing after the access token was refreshed', async () => {
    const [a, b] = devices;
    await new Promise((resolve) => setTimeout(resolve, (TOKEN_SECONDS + 5) * 1000));
    const before = (await titles(a))[0];
    await rename(a, before, 'After the token refresh');
    await waitForTitle(b, 'After the token refresh', 2000);
  });
});
