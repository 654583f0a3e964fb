// A browser device of one account for sync tests and benchmarks: a fresh
// Chromium profile holding the account's session, unlocked with the
// passphrase on the notes list, and the list operations every device can do
// without opening an entry (compose, rename, read titles, read the status).
import { randomBytes } from 'node:crypto';
import assert from 'node:assert/strict';
import sodium from 'libsodium-wrappers-sumo';
import { launchBrowser } from './harness.mjs';
import { sessionStorageKey } from './identityE2e.mjs';

const MARKER = 'velliq-key-check-v1:ok';

/**
 * Gives the signed-in account (`account.client`, `account.userId`, as the
 * backend harness's signUp returns) a key verification record for
 * `passphrase`, as a first device would have made it.
 */
export async function createAccountKey(account, passphrase) {
  await sodium.ready;
  const salt = randomBytes(16);
  const key = sodium.crypto_pwhash(32, passphrase, salt, 2, 8192 * 1024, sodium.crypto_pwhash_ALG_ARGON2ID13);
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
}

/**
 * Opens a fresh Chromium profile on `siteUrl` (a build for `backendUrl`)
 * holding `session` (a device's own sign-in: sessions are not shared, since
 * each refresh uses its refresh token up), unlocks it and waits on the notes
 * list until the first run reads "Synced". `log` collects what the page
 * logged. Resolves with { browser, page }; the caller closes the browser.
 */
export async function openBrowserDevice({ session, backendUrl, siteUrl, passphrase, log = [], viewport = { width: 1280, height: 800 } }) {
  const browser = await launchBrowser({ viewport });
  await browser.context.addInitScript(
    ([storageKey, value]) => {
      if (!sessionStorage.getItem('velliq-test-seeded')) {
        localStorage.setItem(storageKey, value);
        sessionStorage.setItem('velliq-test-seeded', '1');
      }
    },
    [sessionStorageKey(backendUrl), JSON.stringify(session)],
  );
  const page = await browser.context.newPage();
  page.on('pageerror', (pageError) => console.error('page error:', pageError));
  page.on('console', (message) => log.push(`${new Date().toISOString()} ${message.type()} ${message.text().split('\n')[0]}`));
  await page.goto(siteUrl + '/masterkey');
  await page
    .getByLabel('Master key', { exact: true })
    .fill(passphrase, { timeout: 60000 })
    .catch(async (error) => {
      throw new Error(`no key screen at ${page.url()}: ${(await page.locator('body').innerText()).slice(0, 300)}`, { cause: error });
    });
  await page.getByRole('button', { name: 'Unlock with master key' }).click();
  await page.waitForURL(/\/(journal|notes)/, { timeout: 60000 });
  // Inside the page: a new load would count as a closed tab and lock again.
  await page.locator('.velliq-sidebar-item', { hasText: 'Notes' }).click();
  await page.waitForURL(/\/notes/);
  await waitForStatus(page, 'Synced', 30000);
  return { browser, page };
}

/** Waits until the sync status control reads `label`. */
export function waitForStatus(page, label, timeout = 10000) {
  return page.getByRole('button', { name: `Sync status: ${label}` }).waitFor({ timeout });
}

/** The titles the notes list shows, in order. */
export function listedTitles(page) {
  return page.locator('.velliq-list-pane .velliq-entry-row-title-text').allInnerTexts();
}

/** Waits until a note titled `title` is listed. */
export async function waitForTitle(page, title, timeout = 10000) {
  await page.locator('.velliq-list-pane .velliq-entry-row-title-text', { hasText: title }).first().waitFor({ timeout });
}

/** Renames a listed note in place: the edit every device can make without opening it. */
export async function renameNote(page, from, to) {
  await page.locator('.velliq-entry-row', { hasText: from }).first().click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Rename' }).click();
  const field = page.getByRole('textbox', { name: 'Rename note' });
  await field.fill(to);
  await field.press('Enter');
  await waitForTitle(page, to);
}

/** Creates a note and names it `title`. */
export async function composeNote(page, title) {
  await page.getByRole('button', { name: 'New note' }).click();
  await waitForTitle(page, 'Untitled');
  await renameNote(page, 'Untitled', title);
}
