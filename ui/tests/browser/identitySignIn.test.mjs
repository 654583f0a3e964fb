// The first user journey in Chromium against the real backend: sign-up with
// an e-mailed code, master key creation, the recovery phrase, unlocking in a
// second browser, and the key screen's answers to every kind of stored record.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import fsp from 'node:fs/promises';
import sodium from 'libsodium-wrappers-sumo';
import { launchBrowser } from './harness.mjs';
import { buildUiFor, serveFolder, sessionStorageKey, startBackend, stopBackends } from './identityE2e.mjs';

const MARKER = 'velliq-key-check-v1:ok';
const PASSPHRASE = 'Orchard-lantern 42';
const TEXT = {
  tooShort: 'Master key must be at least 12 characters.',
  leaked: 'That master key is on the public-leak list. Please choose something only you would think of.',
  classes: 'Mix at least three of: lowercase, UPPERCASE, digits, and symbols.',
  incorrect: 'Incorrect master key.',
  loadFailed: 'Could not load your encryption record. Please check your connection and try again.',
  inconsistent:
    "Your account's encryption record is in an inconsistent state. Please contact support before signing in again — do not retry to avoid overwriting your notes.",
  tooNew: 'This account uses a newer encryption version than this app supports. Please update Velliq to the latest version and try again.',
};

let serial = 0;
const newAddress = (label) => `${label}-${Date.now()}-${serial++}@example.com`;

/** Seals the verification marker the way every client does (secretbox, base64). */
function sealMarker(key) {
  const nonce = sodium.randombytes_buf(24);
  const box = sodium.crypto_secretbox_easy(sodium.from_string(MARKER), nonce, key);
  return { encrypted_blob: Buffer.from(box).toString('base64'), nonce: Buffer.from(nonce).toString('base64') };
}

function argon2id(passphrase, salt, { m = 19456, t = 2 } = {}) {
  return sodium.crypto_pwhash(32, passphrase, salt, t, m * 1024, sodium.crypto_pwhash_ALG_ARGON2ID13);
}

describe('sign-in, master key and recovery phrase in Chromium', () => {
  let backend;
  let uiDir;
  let site;
  const browsers = [];

  const openBrowser = async () => {
    const browser = await launchBrowser({ permissions: ['clipboard-read', 'clipboard-write'], acceptDownloads: true });
    browsers.push(browser);
    browser.context.on('console', (message) => {
      if (message.type() === 'error') process.stderr.write(`[page] ${message.text()}\n`);
    });
    return browser;
  };

  /** A fresh browser already holding the Node client's session, opened on `path`. */
  const openSignedIn = async (session, path = '/masterkey') => {
    const browser = await openBrowser();
    await browser.context.addInitScript(
      ([key, value]) => {
        if (!sessionStorage.getItem('velliq-test-seeded')) {
          localStorage.setItem(key, value);
          sessionStorage.setItem('velliq-test-seeded', '1');
        }
      },
      [sessionStorageKey(backend.url), JSON.stringify(session)],
    );
    const page = await browser.context.newPage();
    await page.goto(site.url + path);
    return page;
  };

  const keyStoreRecordIds = (page) =>
    page.evaluate(
      () =>
        new Promise((resolve) => {
          const open = indexedDB.open('velliq-keystore');
          // Looking must not create the database: that would leave it without its store.
          open.onupgradeneeded = () => open.transaction.abort();
          open.onsuccess = () => {
            const db = open.result;
            if (!db.objectStoreNames.contains('keys')) return (resolve([]), db.close());
            const req = db.transaction('keys').objectStore('keys').getAllKeys();
            req.onsuccess = () => {
              resolve(req.result);
              db.close();
            };
          };
          open.onerror = () => resolve([]);
        }),
    );

  const unlock = async (page, passphrase) => {
    await page.getByLabel('Master key', { exact: true }).fill(passphrase);
    await page.getByRole('button', { name: 'Unlock with master key' }).click();
  };

  before(async () => {
    await sodium.ready;
    backend = await startBackend();
    uiDir = await buildUiFor(backend.url);
    site = await serveFolder(uiDir);
  });
  after(async () => {
    for (const browser of browsers) await browser.close();
    await site?.close();
    await stopBackends();
    if (uiDir) await fsp.rm(uiDir, { recursive: true, force: true });
  });

  const user = { email: newAddress('journey'), codeSentAt: 0, phrase: '', userId: '' };

  it('signs up, creates the key with policy feedback, keeps the recovery phrase and lands on the welcome note', async () => {
    const browser = await openBrowser();
    const page = await browser.context.newPage();
    await page.goto(`${site.url}/login`);

    await page.getByLabel('Email').fill(`  ${user.email}  `);
    await page.getByRole('button', { name: 'Send code' }).click();
    user.codeSentAt = Date.now();
    await page.getByText(`We sent a 6-digit code to ${user.email}.`).waitFor();
    assert.equal(await page.getByTestId('code-address').textContent(), user.email);

    // A second request within the minute meets the backend's real rate limit.
    await page.getByRole('button', { name: 'Resend code' }).click();
    await page.getByText('Wait a moment before requesting another code.').waitFor();

    const code = await backend.latestCode(user.email);
    const codeField = page.getByLabel('6-digit code');
    const verify = page.getByRole('button', { name: 'Verify code' });
    await codeField.pressSequentially('12a34-5');
    assert.equal(await codeField.inputValue(), '12345');
    assert.equal(await verify.isDisabled(), true, 'five digits cannot be verified');
    const wrong = code === '000000' ? '111111' : '000000';
    await codeField.fill(wrong);
    await verify.click();
    await page.getByText("That code isn't right. Check it and try again.").waitFor();
    await codeField.fill(`${code}99`);
    assert.equal(await codeField.inputValue(), code);
    await verify.click();

    await page.waitForURL(/\/masterkey$/);
    await page.locator('form[data-mode="first_time"]').waitFor();
    const field = page.getByLabel('Master key', { exact: true });
    const confirmField = page.getByLabel('Confirm master key');
    const meter = page.getByTestId('strength-meter');
    const cases = [
      { text: 'Abcdefgh12!', message: TEXT.tooShort, strength: '1' },
      { text: 'PASSword1234', message: TEXT.leaked, strength: '1' },
      { text: 'lowercase123', message: TEXT.classes, strength: '2' },
    ];
    for (const { text, message, strength } of cases) {
      await field.fill(text);
      await confirmField.fill(text);
      assert.equal(await meter.getAttribute('data-strength'), strength, text);
      await page.getByRole('button', { name: 'Create master key' }).click();
      await page.getByRole('alert').filter({ hasText: message }).waitFor();
    }
    await field.fill('Lowercase123');
    assert.equal(await meter.getAttribute('data-strength'), '3');
    assert.equal(await page.getByTestId('strength-hint').textContent(), 'Looks good');
    await field.fill('a much longer phrase 1A');
    assert.equal(await meter.getAttribute('data-strength'), '4');

    await field.fill(`  ${PASSPHRASE}`);
    await confirmField.fill(`  ${PASSPHRASE}`);
    // Derivation runs in a worker so the page keeps drawing its spinner.
    const workerStarted = page.waitForEvent('worker', { predicate: (worker) => /kdfWorker/.test(worker.url()) });
    await page.getByRole('button', { name: 'Create master key' }).click();
    await workerStarted;
    await page.waitForURL(/\/recovery\?welcomeId=[0-9a-f-]{36}$/, { timeout: 30000 });
    const welcomeId = new URL(page.url()).searchParams.get('welcomeId');

    const phraseBox = page.getByTestId('recovery-phrase');
    assert.equal(await phraseBox.getAttribute('data-revealed'), 'false');
    await page.getByRole('button', { name: 'Reveal phrase' }).click();
    user.phrase = (await phraseBox.textContent()).trim();
    assert.match(user.phrase, /^[A-Za-z0-9+/]{43}=$/);
    await page.getByRole('button', { name: 'Copy' }).click();
    await page.getByText('Copied to clipboard').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), user.phrase);
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download .txt' }).click()]);
    assert.equal(download.suggestedFilename(), 'velliq-recovery-phrase.txt');
    assert.equal(await fsp.readFile(await download.path(), 'utf8'), `${user.phrase}\n`);

    await page.getByRole('button', { name: "I've saved it offline" }).click();
    const confirmPhrase = page.getByLabel('Recovery phrase');
    const changed = (user.phrase[0] === 'A' ? 'B' : 'A') + user.phrase.slice(1);
    await confirmPhrase.fill(changed);
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.getByText("That doesn't match. Please copy carefully.").waitFor();
    await confirmPhrase.fill(`${user.phrase}  \n`);
    await page.getByRole('button', { name: 'Confirm' }).click();
    await page.waitForURL(`${site.url}/notes?id=${welcomeId}`);

    // The server holds the new record: Argon2id, "\x" hex salt, the costs used.
    const session = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), sessionStorageKey(backend.url)));
    user.userId = session.user.id;
    const { data, error } = await backend
      .clientAs(session.access_token)
      .from('key_verification')
      .select('kdf_algo, kdf_salt, kdf_params, kdf_iters, encrypted_blob, nonce')
      .eq('user_id', user.userId)
      .single();
    assert.equal(error, null);
    assert.equal(data.kdf_algo, 'argon2id');
    assert.match(data.kdf_salt, /^\\x[0-9a-f]{32}$/);
    assert.deepEqual(data.kdf_params, { m: 19456, t: 2, p: 1 });
    assert.equal(data.kdf_iters, null);
    // The recovery phrase is the key that the trimmed passphrase derives.
    const derived = argon2id(PASSPHRASE, Buffer.from(data.kdf_salt.slice(2), 'hex'));
    assert.equal(Buffer.from(derived).toString('base64'), user.phrase);
  });

  it('unlocks legacy and base64-salt records, and refuses unreadable or unknown ones', async () => {
    const userIdSalt = (id) => Buffer.from(id, 'utf8');
    const scenarios = [
      {
        label: 'legacy PBKDF2 record, 9-character passphrase',
        passphrase: 'nine9char',
        record: (id) => sealMarker(pbkdf2Sync('nine9char', userIdSalt(id), 100000, 32, 'sha256')),
        unlocks: true,
      },
      {
        label: 'Argon2id record with a base64 salt',
        passphrase: 'base64 salted key',
        record: () => {
          const salt = randomBytes(16);
          return {
            ...sealMarker(argon2id('base64 salted key', salt, { m: 8192, t: 2 })),
            kdf_algo: 'argon2id',
            kdf_salt: salt.toString('base64'),
            kdf_params: { m: 8192 },
          };
        },
        unlocks: true,
      },
      {
        label: 'unreadable salt',
        record: () => ({ ...sealMarker(randomBytes(32)), kdf_algo: 'argon2id', kdf_salt: '\\x0g' }),
        error: TEXT.inconsistent,
      },
      { label: 'unknown algorithm', record: () => ({ ...sealMarker(randomBytes(32)), kdf_algo: 'argon2id-v9' }), error: TEXT.tooNew },
    ];
    for (const scenario of scenarios) {
      const account = await backend.signUp(newAddress('record'));
      const inserted = await account.client
        .from('key_verification')
        .insert({ user_id: account.userId, ...scenario.record(account.userId) });
      assert.equal(inserted.error, null, scenario.label);
      const page = await openSignedIn(account.session);
      if (scenario.error) {
        await page.locator('[data-mode="error"]').getByText(scenario.error).waitFor();
        assert.equal(await page.getByText('Cannot continue').count(), 1);
      } else {
        await page.locator('form[data-mode="returning"]').waitFor();
        await unlock(page, scenario.passphrase);
        await page.waitForURL(/\/journal$/, { timeout: 30000 });
      }
      await page.close();
    }
  });

  it('in a second browser: refuses short and wrong passphrases without storing anything, then unlocks', async () => {
    // The backend allows one code per address per minute.
    const wait = user.codeSentAt + 61000 - Date.now();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    const browser = await openBrowser();
    const page = await browser.context.newPage();
    await page.goto(`${site.url}/login`);
    await page.getByLabel('Email').fill(user.email);
    await page.getByRole('button', { name: 'Send code' }).click();
    await page.getByText(`We sent a 6-digit code to ${user.email}.`).waitFor();
    await page.getByLabel('6-digit code').fill(await backend.latestCode(user.email));
    await page.getByRole('button', { name: 'Verify code' }).click();
    await page.locator('form[data-mode="returning"]').waitFor();

    await unlock(page, 'short77');
    await page.getByRole('alert').filter({ hasText: 'Master key must be at least 8 characters.' }).waitFor();
    await unlock(page, 'Not the right passphrase');
    await page.getByRole('alert').filter({ hasText: TEXT.incorrect }).waitFor({ timeout: 30000 });
    assert.deepEqual(await keyStoreRecordIds(page), []);
    assert.equal(page.url(), `${site.url}/masterkey`);

    await unlock(page, PASSPHRASE);
    await page.waitForURL(/\/journal$/, { timeout: 30000 });
    assert.deepEqual((await keyStoreRecordIds(page)).sort(), ['kek', 'wrapped']);
  });

  it('shows the connection error, never first-time mode, when the backend is down', async () => {
    const account = await backend.signUp(newAddress('offline'));
    await backend.stop();
    const page = await openSignedIn(account.session);
    await page.locator('[data-mode="error"]').getByText(TEXT.loadFailed).waitFor({ timeout: 30000 });
    assert.equal(await page.locator('form[data-mode="first_time"]').count(), 0);
  });
});
