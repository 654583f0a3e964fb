// The entry editor inside the desktop program: after signing up, the welcome
// note opens in the editor; a character typed just before the program quits
// is there after a restart, and a Ctrl-click on a mail link reaches the opener.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';
import { startBackend, stopBackends } from '../browser/identityE2e.mjs';

const BUILT_BACKEND_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);
const PASSPHRASE = 'Quiet harbour 42 lanterns';

function portIsFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer().once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

// The open editor's document, read from its view.
const DOC = () => document.querySelector('.velliq-editor .cm-content')?.cmTile?.root?.view?.state.doc.toString() ?? null;

describe('entry editor in the desktop program', () => {
  let backend;
  let desktop;
  let noteId;
  before(async () => {
    assert.ok(await portIsFree(BUILT_BACKEND_PORT), `port ${BUILT_BACKEND_PORT} (the built backend address) is in use`);
    backend = await startBackend({ port: BUILT_BACKEND_PORT });
    desktop = await startDesktop();
  });
  after(async () => {
    await desktop?.stop();
    await stopBackends();
  });

  const path = async () => new URL(await desktop.currentUrl()).pathname;
  const byText = (tag, text) => desktop.execute((t, s) => [...document.querySelectorAll(t)].find((b) => b.textContent === s), tag, text);

  it('signs up and opens the welcome note in the editor', async () => {
    await desktop.open('/');
    await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('main[data-screen="welcome"] button')), 'welcome');
    await desktop.click('main[data-screen="welcome"] button');
    const email = `editor-${Date.now()}@example.com`;
    await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('input[aria-label="Email"]')), 'login');
    await desktop.sendKeys('input[aria-label="Email"]', email);
    await desktop.click('button[aria-label="Send code"]');
    await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('input[aria-label="6-digit code"]')), 'the code step');
    await desktop.sendKeys('input[aria-label="6-digit code"]', await backend.latestCode(email));
    await desktop.click('button[aria-label="Verify code"]');
    await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('form[data-mode="first_time"]')), 'key screen', 15000);
    await desktop.sendKeys('#velliq-master-key', PASSPHRASE);
    await desktop.sendKeys('#velliq-master-key-confirm', PASSPHRASE);
    await desktop.click('button[aria-label="Create master key"]');
    await desktop.waitFor(async () => (await path()) === '/recovery', 'the recovery screen', 30000);
    noteId = new URL(await desktop.currentUrl()).searchParams.get('welcomeId');
    await desktop.waitFor(() => desktop.execute(() => !!document.querySelector('[data-testid="recovery-phrase"]')), 'the recovery phrase');
    await desktop.click('[data-testid="recovery-phrase"]');
    const phrase = (await desktop.execute(() => document.querySelector('.velliq-recovery-text').textContent)).trim();
    await desktop.click(await byText('button', "I've saved it offline"));
    await desktop.sendKeys('#velliq-recovery-confirm', phrase);
    await desktop.click(await byText('button', 'Confirm'));
    await desktop.waitFor(() => desktop.execute(DOC), 'the welcome note in the editor', 15000);
    assert.match(await desktop.execute(DOC), /Welcome/);
  });

  it('a character typed right before the program quits is there after a restart', async () => {
    await desktop.execute(() => {
      const view = document.querySelector('.velliq-editor .cm-content').cmTile.root.view;
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.line(1).to } });
    });
    await desktop.sendKeys('.velliq-editor .cm-content', 'Q');
    const typed = await desktop.execute(DOC);
    assert.match(typed.split('\n')[0], /Q$/);
    await desktop.quit();
    await desktop.restart();
    await desktop.open(`/notes?id=${noteId}`);
    // The text kept when the program went is written back as the workspace opens.
    await desktop.waitFor(async () => (await desktop.execute(DOC)) === typed, 'the note with the typed character after the restart', 15000);
  });

  it('Ctrl-click on a mail link is handed to the opener; a refused scheme is not', async () => {
    await desktop.execute(() => {
      window.__opened = [];
      const open = window.open;
      window.open = (url, ...rest) => {
        window.__opened.push(String(url));
        return open.call(window, url, ...rest);
      };
      const view = document.querySelector('.velliq-editor .cm-content').cmTile.root.view;
      view.dispatch({ changes: { from: 0, insert: '[mail](mailto:me@example.org) [bad](javascript:alert(1))\n' } });
    });
    for (const label of ['mail', 'bad']) {
      // The link is drawn once the parser has reached the new line (it may finish after the change).
      const rect = await desktop.waitFor(
        () =>
          desktop.execute((text) => {
            const span = [...document.querySelectorAll('.cm-line span')].find((s) => s.textContent === text);
            if (!span) return null;
            const r = span.getBoundingClientRect();
            return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
          }, label),
        `the ${label} link drawn`,
      );
      await desktop.execute(
        (x, y) => {
          const target = document.elementFromPoint(x, y);
          const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, ctrlKey: true, button: 0 };
          target.dispatchEvent(new MouseEvent('mousedown', init));
          target.dispatchEvent(new MouseEvent('mouseup', init));
        },
        rect.x,
        rect.y,
      );
    }
    assert.deepEqual(await desktop.execute(() => window.__opened), ['mailto:me@example.org']);
    // The program's window still shows the application.
    assert.ok((await desktop.currentUrl()).startsWith('velliq://app/'));
  });
});
