// The search palette inside the desktop program: a real Ctrl+K keystroke on
// the window opens it, typing finds the account's welcome note, and Enter
// opens that entry in the Notes section.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { spawnSync } from 'node:child_process';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';
import { startBackend, stopBackends } from '../browser/identityE2e.mjs';

// The program talks to the backend address fixed when it was built.
const BUILT_BACKEND_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);
const PASSPHRASE = 'Paper boats sail 9 times';
const SCREENSHOT = process.env.VELLIQ_SEARCH_SCREENSHOT;

function portIsFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer().once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

describe('search palette in the desktop program', () => {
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

  const address = async () => {
    const url = new URL(await desktop.currentUrl());
    return url.pathname + url.search;
  };
  const present = (css) => desktop.execute((s) => !!document.querySelector(s), css);
  /** A real key press on the program's window, as a user's keyboard sends it. */
  const pressKeys = (keys) => {
    const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq', 'windowfocus', '--sync', 'key', keys], {
      env: desktop.env,
      encoding: 'utf8',
    });
    assert.equal(r.status, 0, r.stderr);
  };

  /** Signs a new account up through the screens; resolves with the welcome note's id. */
  async function signUp() {
    await desktop.open('/');
    await desktop.waitFor(() => present('main[data-screen="welcome"] button'), 'the welcome screen', 15000);
    await desktop.click('main[data-screen="welcome"] button');
    await desktop.waitFor(() => present('input[aria-label="Email"]'), 'the sign-in screen');
    const email = `search-${Date.now()}@example.com`;
    await desktop.sendKeys('input[aria-label="Email"]', email);
    await desktop.click('button[aria-label="Send code"]');
    await desktop.waitFor(() => present('input[aria-label="6-digit code"]'), 'the code step');
    await desktop.sendKeys('input[aria-label="6-digit code"]', await backend.latestCode(email));
    await desktop.click('button[aria-label="Verify code"]');
    await desktop.waitFor(() => present('form[data-mode="first_time"]'), 'the first-time key screen', 15000);
    await desktop.sendKeys('#velliq-master-key', PASSPHRASE);
    await desktop.sendKeys('#velliq-master-key-confirm', PASSPHRASE);
    await desktop.click('button[aria-label="Create master key"]');
    await desktop.waitFor(async () => (await address()).startsWith('/recovery'), 'the recovery screen', 30000);
    const welcomeId = new URL(await desktop.currentUrl()).searchParams.get('welcomeId');
    await desktop.waitFor(() => present('[data-testid="recovery-phrase"]'), 'the recovery phrase', 15000);
    await desktop.click('[data-testid="recovery-phrase"]');
    const phrase = (
      await desktop.waitFor(() => desktop.execute(() => document.querySelector('.velliq-recovery-text')?.textContent), 'the phrase text')
    ).trim();
    await desktop.click(
      await desktop.execute(() => [...document.querySelectorAll('button')].find((b) => b.textContent === "I've saved it offline")),
    );
    await desktop.sendKeys('#velliq-recovery-confirm', phrase);
    await desktop.click(await desktop.execute(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Confirm')));
    await desktop.waitFor(async () => (await address()) === `/notes?id=${welcomeId}`, 'the welcome note');
    return welcomeId;
  }

  it('Ctrl+K opens the palette and Enter on a result opens its entry', async () => {
    const welcomeId = await signUp();
    await desktop.open('/journal');
    await desktop.waitFor(async () => (await address()) === '/journal', 'the journal', 15000);

    pressKeys('ctrl+k');
    await desktop.waitFor(() => present('input[aria-label="Search notes"]'), 'the palette');
    await desktop.waitFor(
      () => desktop.execute(() => document.activeElement?.getAttribute('aria-label') === 'Search notes'),
      'focus in the field',
    );
    await desktop.sendKeys('input[aria-label="Search notes"]', 'sealed devic');
    const row = await desktop.waitFor(
      () => desktop.execute(() => document.querySelector('.velliq-search-row')?.getAttribute('aria-label') ?? null),
      'a result',
      20000,
    );
    assert.equal(row, 'Open Welcome to velliq');
    if (SCREENSHOT) await desktop.screenshot(SCREENSHOT);

    pressKeys('Return');
    await desktop.waitFor(async () => (await address()) === `/notes?id=${welcomeId}`, 'the entry opened from the palette');
    assert.equal(await present('input[aria-label="Search notes"]'), false);

    // The same key closes it again without a search.
    pressKeys('ctrl+k');
    await desktop.waitFor(() => present('input[aria-label="Search notes"]'), 'the palette again');
    pressKeys('ctrl+k');
    await desktop.waitFor(async () => !(await present('input[aria-label="Search notes"]')), 'the palette to close');
  });
});
