// The shell inside the real desktop program (Xvfb, WebKitWebDriver): the
// index and the gate lead a signed-out user to the welcome screen, a right
// click opens no web-view menu, and Ctrl+R on a deep path draws the page again.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop();
});
after(() => desktop?.stop());

const pathname = () => desktop.execute('return location.pathname');

async function waitForText(selector, text) {
  await desktop.waitFor(
    () => desktop.execute((s, t) => [...document.querySelectorAll(s)].some((e) => e.textContent.includes(t)), selector, text),
    `"${text}" in ${selector}`,
  );
}

/** Ids of the mapped top-level X windows (a web-view menu adds its own). */
function visibleWindows() {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--maxdepth', '1', '--name', '.*'], { env: desktop.env, encoding: 'utf8' });
  return r.stdout.trim().split('\n').filter(Boolean).sort();
}

/** A real X right click (the way a user's mouse does it) near the top left of the element. */
async function rightClick(css) {
  const [x, y] = await desktop.execute((selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    // The window sits at the screen's origin; the menu bar is above the page.
    return [window.screenX + r.x + 8, window.screenY + (window.outerHeight - window.innerHeight) + r.y + 8].map(Math.round);
  }, css);
  const r = spawnSync('xdotool', ['mousemove', '--sync', String(x), String(y), 'click', '3'], { env: desktop.env, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  await new Promise((resolve) => setTimeout(resolve, 800));
}

function pressKeys(keys) {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq', 'windowfocus', '--sync', 'key', keys], {
    env: desktop.env,
    encoding: 'utf8',
  });
  assert.equal(r.status, 0, r.stderr);
}

describe('shell in the desktop program', () => {
  it('is the native host: the index and workspace paths lead a signed-out user to the welcome screen', async () => {
    await desktop.open('/');
    await desktop.waitFor(async () => (await pathname()) === '/welcome', 'the welcome screen');
    assert.equal(await desktop.execute('return window.__VELLIQ_HOST__ !== undefined'), true);
    // Only the history entry of "/" exists: the redirect replaced it.
    assert.equal(await desktop.execute('return history.state && history.state.idx'), 0);

    await desktop.open('/journal');
    await desktop.waitFor(async () => (await pathname()) === '/welcome', 'the gate to leave /journal');
  });

  it('Ctrl+R on a deep path loads and draws the same page again', async () => {
    await desktop.open('/legal/privacy');
    await waitForText('h1', 'Privacy');
    await desktop.execute('window.beforeReload = true');
    pressKeys('ctrl+r');
    await desktop.waitFor(
      () => desktop.execute('return window.beforeReload === undefined && document.readyState === "complete"'),
      'the reload',
    );
    await waitForText('h1', 'Privacy');
    assert.equal(await pathname(), '/legal/privacy');
    assert.equal(await desktop.execute('return document.title'), 'Velliq - private journal & notes');
  });
  it('a right click opens no web-view menu, and a component that cancels it first still gets it', async () => {
    await desktop.open('/legal/terms');
    await waitForText('h1', 'Terms');
    await desktop.execute(() => {
      window.rightClicks = [];
      // Added after the page set-up, so it sees the event last.
      window.addEventListener('contextmenu', (e) => window.rightClicks.push({ target: e.target.tagName, prevented: e.defaultPrevented }));
      const own = document.createElement('button');
      own.id = 'own-menu';
      own.textContent = 'Own menu';
      own.addEventListener('contextmenu', (e) => {
        e.preventDefault();
        window.ownMenuOpened = true;
      });
      document.querySelector('main').appendChild(own);
    });

    const windows = visibleWindows();
    await rightClick('main p');
    await rightClick('#own-menu');
    assert.deepEqual(visibleWindows(), windows);
    assert.deepEqual(await desktop.execute('return window.rightClicks'), [
      { target: 'P', prevented: true },
      { target: 'BUTTON', prevented: true },
    ]);
    assert.equal(await desktop.execute('return window.ownMenuOpened'), true);

    // Control: when the page's handler never sees the event, the web view's
    // menu does open, so the window count above would have shown one.
    await desktop.execute(() => window.addEventListener('contextmenu', (e) => e.stopImmediatePropagation(), { capture: true, once: true }));
    await rightClick('main p');
    assert.ok(visibleWindows().length > windows.length, 'the web view menu should have opened without the handler');
    pressKeys('Escape');
  });
});
