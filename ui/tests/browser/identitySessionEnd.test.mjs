// A session that the backend ends while the page runs (revoked, so the next
// token refresh fails) drops the key like a sign-out: the held key and the key
// store are cleared and the route gate leaves the workspace. (The sealed local
// database stays for the same account to resume.)
import { after, before, it } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync } from 'node:crypto';
import fsp from 'node:fs/promises';
import sodium from 'libsodium-wrappers-sumo';
import { launchBrowser } from './harness.mjs';
import { buildUiFor, serveFolder, sessionStorageKey, startBackend, stopBackends } from './identityE2e.mjs';

const PASSPHRASE = 'revoked elsewhere';
let backend;
let uiDir;
let site;
let browser;

before(async () => {
  await sodium.ready;
  // Short-lived access tokens make the client refresh on its next 30-second tick.
  backend = await startBackend({ accessTokenTtl: 3 });
  uiDir = await buildUiFor(backend.url);
  site = await serveFolder(uiDir);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await site?.close();
  await stopBackends();
  if (uiDir) await fsp.rm(uiDir, { recursive: true, force: true });
});

const keyRecordIds = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const open = indexedDB.open('velliq-keystore');
        open.onupgradeneeded = () => open.transaction.abort();
        open.onerror = () => resolve([]);
        open.onsuccess = () => {
          const db = open.result;
          const request = db.transaction('keys').objectStore('keys').getAllKeys();
          request.onsuccess = () => {
            resolve(request.result);
            db.close();
          };
        };
      }),
  );

it('wipes the key and leaves the workspace when the backend revokes the session', async () => {
  const account = await backend.signUp(`revoked-${Date.now()}@example.com`);
  const key = pbkdf2Sync(PASSPHRASE, Buffer.from(account.userId), 1000, 32, 'sha256');
  const nonce = sodium.randombytes_buf(24);
  const { error } = await account.client.from('key_verification').insert({
    user_id: account.userId,
    encrypted_blob: Buffer.from(sodium.crypto_secretbox_easy(sodium.from_string('velliq-key-check-v1:ok'), nonce, key)).toString('base64'),
    nonce: Buffer.from(nonce).toString('base64'),
    kdf_iters: 1000,
  });
  assert.equal(error, null);

  const storageKey = sessionStorageKey(backend.url);
  await browser.context.addInitScript(
    ([name, value]) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem(name, value);
        sessionStorage.setItem('seeded', '1');
      }
    },
    [storageKey, JSON.stringify(account.session)],
  );
  const page = await browser.context.newPage();
  await page.goto(`${site.url}/masterkey`);
  await page.getByLabel('Master key', { exact: true }).fill(PASSPHRASE);
  await page.getByRole('button', { name: 'Unlock with master key' }).click();
  await page.waitForURL(/\/journal$/, { timeout: 30000 });
  assert.deepEqual((await keyRecordIds(page)).sort(), ['kek', 'wrapped']);

  // End every session of the user on the server, as an administrator or another device would.
  // The page's access token lives 3 s, so take a fresh one from its refresh token first.
  const pageSession = JSON.parse(await page.evaluate((name) => localStorage.getItem(name), storageKey));
  const refreshed = await backend.server.request('/auth/v1/token?grant_type=refresh_token', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ refresh_token: pageSession.refresh_token }),
  });
  assert.equal(refreshed.status, 200);
  const { access_token: accessToken } = await refreshed.json();
  const response = await backend.server.request('/auth/v1/logout?scope=global', {
    method: 'POST',
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  assert.equal(response.status, 204);

  // The page's next refused request makes it ask the backend, which no longer knows the session.
  await page.waitForURL(`${site.url}/`, { timeout: 30000 });
  await page.waitForFunction(() => !localStorage.getItem('velliq_lock_last_active_at'), null, { timeout: 10000 });
  assert.deepEqual(await keyRecordIds(page), []);
  assert.equal(await page.evaluate((name) => localStorage.getItem(name), storageKey), null);
});
