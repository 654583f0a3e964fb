// The sign-in journey inside the desktop program: sign up, create the key,
// confirm the recovery phrase; the key is kept in the keychain, so a restart
// opens the journal without asking; sign-out empties the device.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';
import { startBackend, stopBackends } from '../browser/identityE2e.mjs';

// The program talks to the backend address fixed when it was built.
const BUILT_BACKEND_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);
const PASSPHRASE = 'Desk lamp glows 7 times';
const DB = 'sqlite:velliq.db';

function portIsFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer().once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

describe('sign-in journey in the desktop program', () => {
  let backend;
  let desktop;
  before(async () => {
    assert.ok(await portIsFree(BUILT_BACKEND_PORT), `port ${BUILT_BACKEND_PORT} (the built backend address) is in use`);
    backend = await startBackend({ port: BUILT_BACKEND_PORT });
    desktop = await startDesktop();
  });
  after(async () => {
    await desktop?.stop();
    await stopBackends();
  });

  const screen = () => desktop.execute(() => document.querySelector('main[data-screen]')?.getAttribute('data-screen') ?? null);
  const path = async () => new URL(await desktop.currentUrl()).pathname;
  const waitForScreen = (name, timeoutMs = 15000) =>
    desktop.waitFor(async () => (await screen()) === name, `the ${name} screen`, timeoutMs);
  const select = async (query) => {
    const result = await desktop.invoke('plugin:sql|select', { db: DB, query, values: [] });
    assert.ok(result.ok, result.error);
    return result.value;
  };
  const storedKey = async () => {
    const result = await desktop.invoke('keychain_get', { account: 'velliq_master_key' });
    assert.ok(result.ok, result.error);
    return result.value;
  };

  let phrase = '';

  it('signs up, creates the key and confirms the recovery phrase; the key lands in the keychain', async () => {
    await desktop.open('/');
    assert.equal(await desktop.execute('return typeof window.__VELLIQ_HOST__ === "object"'), true);
    await waitForScreen('welcome');
    await desktop.click('main[data-screen="welcome"] button');
    await waitForScreen('login');

    const email = `desktop-${Date.now()}@example.com`;
    await desktop.sendKeys('input[aria-label="Email"]', email);
    await desktop.click('button[aria-label="Send code"]');
    await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('input[aria-label="6-digit code"]')), 'the code step');
    await desktop.sendKeys('input[aria-label="6-digit code"]', await backend.latestCode(email));
    await desktop.click('button[aria-label="Verify code"]');

    await desktop.waitFor(
      () => desktop.execute(() => !!document.querySelector('form[data-mode="first_time"]')),
      'first-time key screen',
      15000,
    );
    await desktop.sendKeys('#velliq-master-key', PASSPHRASE);
    await desktop.sendKeys('#velliq-master-key-confirm', PASSPHRASE);
    await desktop.click('button[aria-label="Create master key"]');
    await desktop.waitFor(async () => (await path()) === '/recovery', 'the recovery screen', 30000);
    const welcomeId = new URL(await desktop.currentUrl()).searchParams.get('welcomeId');
    assert.match(welcomeId, /^[0-9a-f-]{36}$/);

    await waitForScreen('recovery');
    await desktop.click('[data-testid="recovery-phrase"]');
    phrase = (await desktop.execute(() => document.querySelector('.velliq-recovery-text').textContent)).trim();
    assert.match(phrase, /^[A-Za-z0-9+/]{43}=$/);
    const saved = await desktop.execute(() =>
      [...document.querySelectorAll('button')].find((b) => b.textContent === "I've saved it offline"),
    );
    await desktop.click(saved);
    await desktop.sendKeys('#velliq-recovery-confirm', `${phrase}  `);
    const confirmButton = await desktop.execute(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Confirm'));
    await desktop.click(confirmButton);
    await desktop.waitFor(async () => (await desktop.currentUrl()).endsWith(`/notes?id=${welcomeId}`), 'the welcome note');

    assert.equal(await storedKey(), phrase);
    const [row] = await select(`SELECT entry_type, icon, sync_status, nonce, encrypted_blob FROM entries WHERE id = '${welcomeId}'`);
    assert.equal(row.entry_type, 'note');
    assert.equal(row.sync_status, 'dirty');
    assert.notEqual(row.nonce, 'PLAINTEXT');
    assert.doesNotMatch(row.encrypted_blob, /Welcome/);
  });

  it('opens on the journal after a restart without asking for the key', async () => {
    await desktop.restart();
    await desktop.open('/');
    await desktop.waitFor(async () => (await path()) === '/journal', 'the journal', 15000);
  });

  it('lists the notes and moves one to the trash from its context menu, stored through the bridge', async () => {
    await desktop.open('/notes');
    const row = await desktop.waitFor(
      () => desktop.execute(() => document.querySelector('.velliq-list-pane .velliq-entry-row')),
      'a listed note',
      15000,
    );
    const id = await desktop.execute((el) => el.dataset.entryId, row);
    await desktop.execute((el) => {
      const box = el.getBoundingClientRect();
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.left + 40, clientY: box.top + 20 }));
    }, row);
    const item = await desktop.waitFor(
      () => desktop.execute(() => [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent === 'Move to Trash')),
      'the entry menu',
    );
    await desktop.click(item);
    const accept = await desktop.waitFor(
      () => desktop.execute(() => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Move to Trash')),
      'the trash confirmation',
    );
    await desktop.click(accept);
    await desktop.waitFor(
      async () => (await select(`SELECT deleted_at FROM entries WHERE id = '${id}'`))[0]?.deleted_at !== null,
      'the entry in the trash',
    );
    await desktop.open('/trash');
    await desktop.waitFor(
      () => desktop.execute((entryId) => !!document.querySelector(`.velliq-entry-row[data-entry-id="${entryId}"]`), id),
      'the entry listed in Trash',
    );
  });

  it('signs out: local tables empty, keychain entry gone, the next start shows the welcome screen', async () => {
    await desktop.open('/settings');
    await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('[data-action="sign-out"]')), 'the sign-out button');
    await desktop.click('[data-action="sign-out"]');
    const accept = await desktop.waitFor(
      () => desktop.execute(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Sign out' && !b.dataset.action)),
      'the sign-out confirmation',
    );
    await desktop.click(accept);
    await waitForScreen('welcome');
    assert.equal(await storedKey(), null);
    for (const table of ['entries', 'entry_tags', 'pending_deletions', 'tag_order', 'app_settings']) {
      const [{ n }] = await select(`SELECT COUNT(*) AS n FROM ${table}`);
      assert.equal(n, 0, table);
    }
    await desktop.restart();
    await desktop.open('/');
    await waitForScreen('welcome');
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await screen(), 'welcome');
  });
});
