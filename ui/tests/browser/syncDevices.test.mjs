// Sync without a button, in real Chromium: two browser profiles (two devices,
// each with its own database) on one account against one real backend. An
// edit on one reaches the other through realtime, also after the access
// token was refreshed while the channels were open.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import fsp from 'node:fs/promises';
import sodium from 'libsodium-wrappers-sumo';
import { launchBrowser } from './harness.mjs';
import { buildUiFor, serveFolder, sessionStorageKey, startBackend, stopBackends } from './identityE2e.mjs';

const PASSPHRASE = 'Tidal-window 58 keys';
const MARKER = 'velliq-key-check-v1:ok';
// Short access tokens, so that a refresh happens while the channels are open.
const TOKEN_SECONDS = 20;

describe('sync across two browser devices', () => {
  let backend;
  let uiDir;
  let site;
  let account;
  const browsers = [];
  const devices = [];

  before(async () => {
    await sodium.ready;
    backend = await startBackend({ accessTokenTtl: TOKEN_SECONDS });
    uiDir = await buildUiFor(backend.url);
    site = await serveFolder(uiDir);
    account = await backend.signUp(`devices-${Date.now()}@example.com`);
    const salt = randomBytes(16);
    const key = sodium.crypto_pwhash(32, PASSPHRASE, salt, 2, 8192 * 1024, sodium.crypto_pwhash_ALG_ARGON2ID13);
    const nonce = sodium.randombytes_buf(24);
    const box = sodium.crypto_secretbox_easy(sodium.from_string(MARKER), nonce, key);
    const { error } = await account.client.from('key_verification').insert({
      user_id: account.userId,
      encrypted_blob: Buffer.from(box).toString('base64'),
      nonce: Buffer.from(nonce).toString('base64'),
      kdf_algo: 'argon2id',
      kdf_salt: salt.toString('base64'),
      kdf_params: { m: 8192, t: 2, p: 1 },
    });
    assert.equal(error, null);
    for (let i = 0; i < 2; i++) devices.push(await openDevice());
  });

  after(async () => {
    for (const browser of browsers) await browser.close();
    await site?.close();
    await stopBackends();
    if (uiDir) await fsp.rm(uiDir, { recursive: true, force: true });
  });

  /** A fresh profile holding the account's session, unlocked with the passphrase, on the notes. */
  async function openDevice() {
    const browser = await launchBrowser({ viewport: { width: 1280, height: 800 } });
    browsers.push(browser);
    const { data } = await account.client.auth.refreshSession();
    await browser.context.addInitScript(
      ([storageKey, value]) => {
        if (!sessionStorage.getItem('velliq-test-seeded')) {
          localStorage.setItem(storageKey, value);
          sessionStorage.setItem('velliq-test-seeded', '1');
        }
      },
      [sessionStorageKey(backend.url), JSON.stringify(data.session)],
    );
    const page = await browser.context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error));
    await page.goto(site.url + '/masterkey');
    await page.getByLabel('Master key', { exact: true }).fill(PASSPHRASE);
    await page.getByRole('button', { name: 'Unlock with master key' }).click();
    await page.waitForURL(/\/(journal|notes)/, { timeout: 60000 });
    // Inside the page: a new load would count as a closed tab and lock again.
    await page.locator('.velliq-sidebar-item', { hasText: 'Notes' }).click();
    await page.waitForURL(/\/notes/);
    await status(page, 'Synced', 30000);
    return page;
  }

  function status(page, label, timeout = 10000) {
    return page.getByRole('button', { name: `Sync status: ${label}` }).waitFor({ timeout });
  }

  /** The titles the notes list shows, in order. */
  const titles = (page) => page.locator('.velliq-list-pane .velliq-entry-row-title-text').allInnerTexts();

  async function waitForTitle(page, title, timeout = 10000) {
    await page.locator('.velliq-list-pane .velliq-entry-row-title-text', { hasText: title }).first().waitFor({ timeout });
  }

  /** Renames a listed note in place: the edit every device can make without opening it. */
  async function rename(page, from, to) {
    await page.locator('.velliq-entry-row', { hasText: from }).first().click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = page.getByRole('textbox', { name: 'Rename note' });
    await field.fill(to);
    await field.press('Enter');
    await waitForTitle(page, to);
  }

  async function compose(page, title) {
    await page.getByRole('button', { name: 'New note' }).click();
    await waitForTitle(page, 'Untitled');
    await rename(page, 'Untitled', title);
  }

  it('an edit on one device appears on the other within 2 s, through realtime', async () => {
    const [a, b] = devices;
    await compose(a, 'Shared shopping list');
    await waitForTitle(b, 'Shared shopping list', 10000);
    const started = Date.now();
    await rename(a, 'Shared shopping list', 'Shared shopping list v2');
    await waitForTitle(b, 'Shared shopping list v2', 2000);
    console.log(`edit reached the other device in ${Date.now() - started} ms`);
  });

  it('notices keep flowing after the access token was refreshed', async () => {
    const [a, b] = devices;
    await new Promise((resolve) => setTimeout(resolve, (TOKEN_SECONDS + 5) * 1000));
    await rename(a, 'Shared shopping list v2', 'After the token refresh');
    await waitForTitle(b, 'After the token refresh', 2000);
  });
});
