// The browser key store and auto-lock in real Chromium: the IndexedDB records,
// start-locked decisions across tab close and reload, and the cross-tab lock.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { openProbe, startIdentityDevServer } from './identityDevServer.mjs';

const KEY = Array.from({ length: 32 }, (_, i) => (i * 7 + 3) & 0xff);

/** Reads both key-store records in the page, described as plain data. */
function readKeyRecords(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('velliq-keystore');
        open.onerror = () => reject(open.error);
        open.onsuccess = async () => {
          const db = open.result;
          const get = (id) =>
            new Promise((res, rej) => {
              const r = db.transaction('keys').objectStore('keys').get(id);
              r.onsuccess = () => res(r.result);
              r.onerror = () => rej(r.error);
            });
          const kek = await get('kek');
          const wrapped = await get('wrapped');
          let exportRefused = null;
          if (kek)
            exportRefused = await crypto.subtle.exportKey('raw', kek.key).then(
              () => false,
              () => true,
            );
          db.close();
          resolve({
            kek: kek && {
              type: kek.key.type,
              extractable: kek.key.extractable,
              algorithm: kek.key.algorithm,
              usages: [...kek.key.usages].sort(),
              exportRefused,
            },
            wrapped: wrapped && {
              ciphertextBytes: wrapped.ciphertext.byteLength,
              ivBytes: wrapped.iv.byteLength,
            },
          });
        };
      }),
  );
}

/** Reloads the way a user does (the page's navigation timing then reports "reload"). */
async function reloadPage(page) {
  await Promise.all([page.waitForEvent('load'), page.evaluate(() => location.reload())]);
  await page.waitForFunction(() => window.identityReady === true, null, { timeout: 30000 });
}

describe('browser key store and auto-lock', () => {
  let server;
  let browser;
  before(async () => {
    server = await startIdentityDevServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  it('wraps the key under a non-extractable kek and removes both records on clear', async () => {
    const page = await browser.context.newPage();
    await openProbe(page, server.url);
    await page.evaluate((key) => window.identity.storeMasterKey(Uint8Array.from(key)), KEY);
    const records = await readKeyRecords(page);
    assert.deepEqual(records.kek, {
      type: 'secret',
      extractable: false,
      algorithm: { name: 'AES-GCM', length: 256 },
      usages: ['decrypt', 'encrypt'],
      exportRefused: true,
    });
    assert.deepEqual(records.wrapped, { ciphertextBytes: 48, ivBytes: 12 });
    assert.deepEqual(await page.evaluate(async () => [...(await window.identity.getMasterKey())]), KEY);

    await page.evaluate(() => window.identity.clearMasterKey());
    assert.deepEqual(await readKeyRecords(page), { kek: undefined, wrapped: undefined });
    assert.equal(await page.evaluate(() => window.identity.getMasterKey()), null);
    await page.close();
  });

  it('moves a legacy web storage key into IndexedDB and empties the old place', async () => {
    const page = await browser.context.newPage();
    await openProbe(page, server.url);
    const phrase = Buffer.from(KEY).toString('base64');
    const read = await page.evaluate(async (text) => {
      localStorage.setItem('velliq_master_key', text);
      const key = await window.identity.getMasterKey();
      return { key: [...key], legacy: localStorage.getItem('velliq_master_key') };
    }, phrase);
    assert.deepEqual(read, { key: KEY, legacy: null });
    assert.deepEqual((await readKeyRecords(page)).wrapped, { ciphertextBytes: 48, ivBytes: 12 });
    await page.evaluate(() => window.identity.clearMasterKey());
    await page.close();
  });

  it('starts locked after the tab was closed, not after a reload, and again after a stale reload', async () => {
    const startWatching = (page) =>
      page.evaluate(() => {
        localStorage.removeItem('velliq_lock_session_ended');
        window.watcher = window.identity.startAutoLockWatcher(() => {}, 15);
      });
    const first = await browser.context.newPage();
    await openProbe(first, server.url);
    await startWatching(first);
    await reloadPage(first);
    assert.equal(await first.evaluate(() => window.identity.shouldStartLocked()), false, 'plain reload');

    await startWatching(first);
    await first.close({ runBeforeUnload: true });
    const reopened = await browser.context.newPage();
    await openProbe(reopened, server.url);
    assert.equal(await reopened.evaluate(() => localStorage.getItem('velliq_lock_session_ended')), '1');
    assert.equal(await reopened.evaluate(() => window.identity.shouldStartLocked()), true, 'closed, then opened afresh');

    await reopened.evaluate(() => {
      window.identity.clearLockMetadata();
      localStorage.setItem('velliq_lock_last_active_at', String(Date.now() - 16 * 60 * 1000));
    });
    await reloadPage(reopened);
    assert.equal(await reopened.evaluate(() => window.identity.shouldStartLocked()), true, 'reload after 16 idle minutes');
    await reopened.evaluate(() => window.identity.clearLockMetadata());
    await reopened.close();
  });

  it('idle expiry in one tab locks both tabs, each exactly once', async () => {
    const tabs = [await browser.context.newPage(), await browser.context.newPage()];
    for (const tab of tabs) await openProbe(tab, server.url);
    // Tab 0 expires after 1.5 s; tab 1 would wait an hour and can only lock by message.
    const minutes = [0.025, 60];
    for (const [i, tab] of tabs.entries()) {
      await tab.evaluate((m) => {
        window.lockCount = 0;
        window.watcher = window.identity.startAutoLockWatcher(() => {
          window.lockCount += 1;
        }, m);
      }, minutes[i]);
    }
    await tabs[1].waitForFunction(() => window.lockCount > 0, null, { timeout: 10000 });
    await new Promise((r) => setTimeout(r, 2000));
    const counts = await Promise.all(tabs.map((tab) => tab.evaluate(() => window.lockCount)));
    assert.deepEqual(counts, [1, 1]);
    // A locked watcher ignores activity: no new lock and no new last-active stamp.
    await tabs[1].evaluate(() => localStorage.removeItem('velliq_lock_last_active_at'));
    await tabs[1].mouse.move(20, 20);
    await tabs[1].keyboard.press('a');
    assert.equal(await tabs[1].evaluate(() => localStorage.getItem('velliq_lock_last_active_at')), null);
    for (const tab of tabs) await tab.close();
  });
});
