// velliq://note/… links reach the real program: handed over by a second
// launch to the running copy, or given on the command line of a new start.
// A link in the form "Copy link" writes opens its entry; any other text opens
// nothing and says so. Signs up against the real backend to have an entry.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startDesktop } from './harness.mjs';
import { startBackend, stopBackends } from '../../../ui/tests/browser/identityE2e.mjs';

// The program talks to the backend address fixed when it was built.
const BUILT_BACKEND_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);
const PASSPHRASE = 'Kettle hums 9 quiet tunes';
const UNKNOWN_LINK = "This link can't be opened in Velliq.";
const MISSING_ENTRY = "This entry isn't on this device.";

function portIsFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer().once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

/** Signs a new account up in the program and confirms its recovery phrase; resolves with the welcome note's id. */
async function signUp(desktop, backend) {
  const button = (text) =>
    desktop.waitFor(
      () => desktop.execute((t) => [...document.querySelectorAll('button')].find((b) => b.textContent === t), text),
      `the ${text} button`,
    );
  const element = (css) => desktop.waitFor(() => desktop.execute((c) => document.querySelector(c), css), css, 15000);
  await desktop.open('/');
  await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('main[data-screen="welcome"] button')), 'welcome');
  await desktop.click('main[data-screen="welcome"] button');
  const email = `links-${Date.now()}@example.com`;
  await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('input[aria-label="Email"]')), 'the e-mail field');
  await desktop.sendKeys('input[aria-label="Email"]', email);
  await desktop.click('button[aria-label="Send code"]');
  await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('input[aria-label="6-digit code"]')), 'the code step');
  await desktop.sendKeys('input[aria-label="6-digit code"]', await backend.latestCode(email));
  await desktop.click('button[aria-label="Verify code"]');
  await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('form[data-mode="first_time"]')), 'the key screen', 15000);
  await desktop.sendKeys('#velliq-master-key', PASSPHRASE);
  await desktop.sendKeys('#velliq-master-key-confirm', PASSPHRASE);
  await desktop.click('button[aria-label="Create master key"]');
  await desktop.waitFor(async () => new URL(await desktop.currentUrl()).pathname === '/recovery', 'the recovery screen', 30000);
  const welcomeId = new URL(await desktop.currentUrl()).searchParams.get('welcomeId');
  await desktop.click(await element('[data-testid="recovery-phrase"]'));
  await element('.velliq-recovery-text');
  const phrase = (await desktop.execute(() => document.querySelector('.velliq-recovery-text').textContent)).trim();
  await desktop.click(await button("I've saved it offline"));
  await desktop.sendKeys(await element('#velliq-recovery-confirm'), phrase);
  await desktop.click(await button('Confirm'));
  await desktop.waitFor(async () => (await desktop.currentUrl()).endsWith(`/notes?id=${welcomeId}`), 'the welcome note');
  return welcomeId;
}

describe('velliq:// entry links in the desktop program', () => {
  let backend;
  let desktop;
  let root;
  let welcomeId;
  const address = async () => {
    const url = new URL(await desktop.currentUrl());
    return url.pathname + url.search;
  };
  // Marks the toasts on screen, so that a toast shown afterwards is told apart from them.
  const markToasts = () =>
    desktop.execute(() => document.querySelectorAll('[role="status"], [role="alert"]').forEach((t) => (t.dataset.seen = '1')));
  const newToast = (text) =>
    desktop.waitFor(
      () =>
        desktop.execute(
          (t) =>
            [...document.querySelectorAll('[role="status"]:not([data-seen]), [role="alert"]:not([data-seen])')].some((el) =>
              el.textContent.includes(t),
            ),
          text,
        ),
      `a toast saying ${text}`,
    );

  before(async () => {
    assert.ok(await portIsFree(BUILT_BACKEND_PORT), `port ${BUILT_BACKEND_PORT} (the built backend address) is in use`);
    backend = await startBackend({ port: BUILT_BACKEND_PORT });
    // The folder outlives one program start: the second start below reuses it.
    root = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-links-'));
    desktop = await startDesktop({ root });
    welcomeId = await signUp(desktop, backend);
  });
  after(async () => {
    await desktop?.stop();
    await stopBackends();
    if (root) await fsp.rm(root, { recursive: true, force: true, maxRetries: 5 });
  });

  it('a second launch with the link of an entry opens it in the running window', async () => {
    await desktop.open('/journal');
    await desktop.waitFor(async () => (await address()) === '/journal', 'the journal');
    const before = desktop.programPids();
    const second = await desktop.launchAgain([`velliq://note/${welcomeId}`]);
    assert.equal(second.code, 0, second.output);
    await desktop.waitFor(async () => (await address()) === `/notes?id=${welcomeId}`, 'the entry to open');
    assert.deepEqual(desktop.programPids(), before, 'no second program remains');
    // A pushed address: back returns to where the user was.
    await desktop.execute(() => history.back());
    await desktop.waitFor(async () => (await address()) === '/journal', 'back to the journal');
  });

  it('other link texts open nothing and say so', async () => {
    const cases = [
      ['velliq://note/not-an-id', UNKNOWN_LINK],
      [`velliq://note/${welcomeId.toUpperCase()}`, UNKNOWN_LINK],
      [`velliq://note/${welcomeId}?x=1`, UNKNOWN_LINK],
      [`velliq://tag/work`, UNKNOWN_LINK],
      [`VELLIQ://note/${welcomeId}/../../app/settings`, UNKNOWN_LINK],
      ["velliq://note/');alert(1);('", UNKNOWN_LINK],
      ['velliq://note/00000000-0000-4000-8000-000000000000', MISSING_ENTRY],
    ];
    for (const [link, message] of cases) {
      await markToasts();
      const second = await desktop.launchAgain([link]);
      assert.equal(second.code, 0, `${link}: ${second.output}`);
      await newToast(message);
      assert.equal(await address(), '/journal', link);
    }
  });

  it('a new start with the link on its command line opens the entry once the key is back', async () => {
    await desktop.stop();
    desktop = await startDesktop({ root, args: [`velliq://note/${welcomeId}`] });
    await desktop.open('/');
    try {
      await desktop.waitFor(async () => (await address()) === `/notes?id=${welcomeId}`, 'the entry to open', 20000);
    } catch (error) {
      // Where the start ended instead tells a lost link from a start that never unlocked.
      const screen = await desktop.execute(() => document.querySelector('main')?.dataset.screen ?? document.body.innerText.slice(0, 200));
      throw new Error(`${error.message}; at ${await address()}, showing ${JSON.stringify(screen)}\n${desktop.programOutput()}`);
    }
  });
});
