// The shell in real Chromium, on a test-mode build whose hook sets the session
// view and the held key: the route gate (every move replaces the history
// entry), the not-found screen, the search hotkey, toasts and confirmations.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveUi } from './harness.mjs';
import { buildTestModeUi } from './shellTestBuild.mjs';

let build;
let server;
let browser;

before(async () => {
  build = await buildTestModeUi();
  server = await serveUi({ dir: build.dir });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.remove();
});

/** Opens a fresh tab at the path and waits for the shell to be drawn. */
async function openAt(path, { nativeHost = false } = {}) {
  const page = await browser.context.newPage();
  if (nativeHost) {
    // A stand-in bridge: only its presence matters to the gate.
    await page.addInitScript(() => {
      window.__VELLIQ_HOST__ = { invoke: () => Promise.reject('not available in this test') };
    });
  }
  await page.goto(server.url + path);
  await page.waitForFunction(() => window.__velliqTest !== undefined && document.getElementById('root').childElementCount > 0);
  return page;
}

const pathname = (page) => page.evaluate(() => location.pathname);
const historyLength = (page) => page.evaluate(() => history.length);
const hook = (page, fn, ...args) => page.evaluate(([name, values]) => window.__velliqTest[name](...values), [fn, args]);

async function waitForPath(page, expected) {
  await page.waitForFunction((p) => location.pathname === p, expected, { timeout: 5000 });
}

/** Lets effects run, then checks the address did not move. */
async function assertStays(page, expected) {
  await page.waitForTimeout(150);
  assert.equal(await pathname(page), expected);
}

describe('route gate in a browser', () => {
  it('signed out: the workspace and unknown paths lead to the landing page; the sign-in group and public pages stay', async () => {
    const page = await openAt('/journal');
    await waitForPath(page, '/');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();

    // (The key and recovery screens are left out here: they send a signed-out
    // visitor on by themselves; the gate's full table is in the unit tests.)
    for (const path of ['/welcome', '/login', '/confirmed', '/legal/terms', '/legal/privacy', '/download']) {
      await hook(page, 'navigate', path);
      await assertStays(page, path);
    }
    for (const path of ['/notes', '/settings', '/no/such/page']) {
      const before = await historyLength(page);
      await hook(page, 'navigate', path);
      await waitForPath(page, '/');
      // The pushed entry was replaced, not followed by a second one.
      assert.equal(await historyLength(page), before + 1, path);
    }
    await page.close();
  });

  it('signing in moves to the key screen, the key to the journal, and the recovery screen stays', async () => {
    const page = await openAt('/welcome');
    const start = await historyLength(page);
    await hook(page, 'setSession', 'user-1');
    await waitForPath(page, '/masterkey');
    assert.equal(await historyLength(page), start);

    for (const path of ['/notes', '/recovery', '/welcome', '/no/such/page']) {
      await hook(page, 'navigate', path);
      await waitForPath(page, '/masterkey');
    }

    await hook(page, 'setMasterKey', true);
    await waitForPath(page, '/journal');
    assert.equal(await historyLength(page), start + 4);
    for (const path of ['/welcome', '/login', '/masterkey', '/confirmed']) {
      await hook(page, 'navigate', path);
      await waitForPath(page, '/journal');
    }
    for (const path of ['/recovery', '/notes', '/trash', '/legal/terms']) {
      await hook(page, 'navigate', path);
      await assertStays(page, path);
    }
    await page.close();
  });

  it('decides nothing while the restore is loading, then follows the restored state', async () => {
    const page = await openAt('/welcome');
    await hook(page, 'setLoading', true);
    await hook(page, 'navigate', '/journal');
    await assertStays(page, '/journal');
    await hook(page, 'setSession', 'user-2');
    await assertStays(page, '/journal');
    await hook(page, 'setLoading', false);
    await waitForPath(page, '/masterkey');
    await page.close();
  });

  it('inside the desktop program the index and signed-out paths lead to the welcome screen', async () => {
    for (const path of ['/', '/journal', '/no/such/page']) {
      const page = await openAt(path, { nativeHost: true });
      await waitForPath(page, '/welcome');
      await page.close();
    }
  });

  it('the unlocked workspace opens the local database and carries the app chrome class', async () => {
    const page = await openAt('/welcome');
    await hook(page, 'setSession', 'user-3');
    await hook(page, 'setMasterKey', true);
    await waitForPath(page, '/journal');
    await page.waitForFunction(() => window.__velliqTest.state().isDbReady === true, null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => document.body.classList.contains('velliq-app-chrome')), true);
    await hook(page, 'navigate', '/legal/terms');
    await page.getByRole('heading', { name: 'Terms' }).waitFor();
    assert.equal(await page.evaluate(() => document.body.classList.contains('velliq-app-chrome')), false);
    await page.close();
  });
});

describe('not-found screen', () => {
  it('offers the journal and suggestions when unlocked, and its primary button replaces the address', async () => {
    const page = await openAt('/welcome');
    await hook(page, 'setSession', 'user-4');
    await hook(page, 'setMasterKey', true);
    await waitForPath(page, '/journal');
    await hook(page, 'navigate', '/missing/' + 'x'.repeat(80));
    await page.getByRole('heading', { name: "We couldn't find that page." }).waitFor();
    const text = await page.locator('main').innerText();
    for (const part of [
      '404 · LOST PAGE',
      'ATTEMPTED PATH',
      'TRY INSTEAD',
      'Your daily entries.',
      'Free-form notes workspace.',
      'Account, sync, and security.',
    ]) {
      assert.ok(text.includes(part), part);
    }
    // The long path is shortened in the middle, keeping both ends.
    const shown = await page.locator('code').innerText();
    assert.ok(shown.startsWith('/missing/') && shown.includes('…') && shown.endsWith('xxx') && shown.length < 60, shown);

    const before = await historyLength(page);
    await page.getByRole('button', { name: 'Open Velliq' }).click();
    await waitForPath(page, '/journal');
    assert.equal(await historyLength(page), before);

    // "Go back" returns to where the visitor came from.
    await hook(page, 'navigate', '/settings');
    await hook(page, 'navigate', '/lost');
    await page.getByRole('button', { name: 'Go back' }).click();
    await waitForPath(page, '/settings');
    await page.close();
  });
});

describe('global services', () => {
  it('Ctrl+K toggles the search palette flag; Cmd+K does too', async () => {
    const page = await openAt('/');
    const searchOpen = () => page.evaluate(() => window.__velliqTest.state().searchOpen);
    await page.keyboard.press('Control+K');
    assert.equal(await searchOpen(), true);
    await page.keyboard.press('Control+K');
    assert.equal(await searchOpen(), false);
    await page.keyboard.press('Meta+K');
    assert.equal(await searchOpen(), true);
    await page.close();
  });

  it('toasts: a dedupe key replaces, no key never merges, close and timeout dismiss', async () => {
    const page = await openAt('/');
    const messages = () => page.locator('.velliq-toast:not(.velliq-toast-leaving)').allInnerTexts();
    await page.evaluate(() => {
      const t = window.__velliqTest;
      t.emitToast({ type: 'info', message: 'Saving', dedupeKey: 'save', durationMs: 60000 });
      t.emitToast({ type: 'success', message: 'Saved', dedupeKey: 'save', durationMs: 60000 });
      t.emitToast({ type: 'error', message: 'Offline', durationMs: 60000 });
      t.emitToast({ type: 'error', message: 'Offline', durationMs: 60000 });
    });
    await page.waitForFunction(() => document.querySelectorAll('.velliq-toast').length === 3);
    assert.deepEqual(
      (await messages()).map((m) => m.trim()),
      ['Saved', 'Offline', 'Offline'],
    );
    // Measured at rest: a toast still rising is moved by its entrance animation.
    await page.waitForFunction(() => [...document.querySelectorAll('.velliq-toast')].every((t) => t.getAnimations().length === 0));
    const layout = await page.evaluate(() => {
      const stack = document.querySelector('.velliq-toast-stack');
      const [a, b] = [...document.querySelectorAll('.velliq-toast')].map((t) => t.getBoundingClientRect());
      const s = getComputedStyle(stack);
      return {
        position: s.position,
        bottom: s.bottom,
        gap: b.top - a.bottom,
        centred: Math.abs(a.left + a.width / 2 - innerWidth / 2) < 1,
      };
    });
    assert.deepEqual(layout, { position: 'fixed', bottom: '24px', gap: 8, centred: true });

    await page.getByRole('button', { name: 'Dismiss notification' }).first().click();
    await page.waitForFunction(() => document.querySelectorAll('.velliq-toast').length === 2);

    await page.evaluate(() => window.__velliqTest.emitToast({ type: 'info', message: 'Brief', durationMs: 200 }));
    await page.waitForFunction(() => document.querySelectorAll('.velliq-toast').length === 3);
    await page.waitForFunction(() => document.querySelectorAll('.velliq-toast').length === 2, null, { timeout: 3000 });
    await page.close();
  });

  it('a toast action opens its route and dismisses the toast', async () => {
    const page = await openAt('/');
    await page.evaluate(() =>
      window.__velliqTest.emitToast({ type: 'info', message: 'Read the terms', action: { label: 'Open', route: '/legal/terms' } }),
    );
    await page.getByRole('button', { name: 'Open' }).click();
    await waitForPath(page, '/legal/terms');
    await page.waitForFunction(() => document.querySelectorAll('.velliq-toast').length === 0);
    await page.close();
  });

  it('confirmations: the backdrop answers yes for a notice and no for a question; a second request waits its turn', async () => {
    const page = await openAt('/');
    const ask = (request) =>
      page.evaluate((r) => {
        window.answer = window.__velliqTest.confirm(r);
      }, request);
    const answer = () => page.evaluate(() => window.answer);

    await ask({ message: 'Saved to your device.', alert: true });
    assert.deepEqual(await page.locator('[role="alertdialog"] button').allInnerTexts(), ['OK']);
    await page.getByRole('button', { name: 'Close dialog' }).click({ position: { x: 4, y: 4 } });
    assert.equal(await answer(), true);

    await ask({ message: 'Move to trash?' });
    assert.deepEqual(await page.locator('[role="dialog"] button').allInnerTexts(), ['Cancel', 'Confirm']);
    await page.getByRole('button', { name: 'Close dialog' }).click({ position: { x: 4, y: 4 } });
    assert.equal(await answer(), false);

    await page.evaluate(() => {
      const t = window.__velliqTest;
      window.first = t.confirm({
        title: 'Sign out?',
        message: 'Your local entries will be cleared.',
        confirmLabel: 'Sign out',
        destructive: true,
      });
      window.second = t.confirm({ message: 'Empty the trash?', cancelLabel: 'Keep' });
    });
    await page.getByRole('heading', { name: 'Sign out?' }).waitFor();
    await page.getByRole('button', { name: 'Sign out' }).click();
    assert.equal(await page.evaluate(() => window.first), true);
    await page.getByText('Empty the trash?').waitFor();
    await page.getByRole('button', { name: 'Keep' }).click();
    assert.equal(await page.evaluate(() => window.second), false);
    await page.waitForFunction(() => !document.querySelector('.velliq-confirm-layer'));
    await page.close();
  });
});

describe('platform layer', () => {
  it('copies text to the clipboard and saves files under their name', async () => {
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const page = await openAt('/');
    await page.evaluate(() => window.__velliqTest.copyText('velliq://note/1b4e28ba'));
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'velliq://note/1b4e28ba');

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(() => window.__velliqTest.saveFile('velliq-recovery-phrase.txt', 'phrase text\n', 'text/plain')),
    ]);
    assert.equal(download.suggestedFilename(), 'velliq-recovery-phrase.txt');
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    assert.equal(Buffer.concat(chunks).toString('utf8'), 'phrase text\n');
    await page.close();
  });
});
