// Helpers for the entry editor in real Chromium: a test-mode build whose hook
// holds a session and a key, entries created through the real store, and a
// handle on the open CodeMirror view for reading its document.
import { launchBrowser, serveUi } from './harness.mjs';
import { buildTestModeUi } from './shellTestBuild.mjs';

/** Builds the test-mode interface layer, serves it and starts Chromium. Resolves with { url, context, stop }. */
export async function startEntryBrowser() {
  const build = await buildTestModeUi();
  const server = await serveUi({ dir: build.dir });
  const browser = await launchBrowser();
  return {
    url: server.url,
    context: browser.context,
    stop: async () => {
      await browser.close();
      await server.close();
      await build.remove();
    },
  };
}

/**
 * Opens a tab signed in with a held key and the database ready. `prefs` are
 * web storage preferences written before the page starts (e.g. { editorViewMode: 'raw' }),
 * `theme` the stored theme mode.
 */
export async function openSignedInTab(env, { width = 1200, height = 800, prefs = {}, theme = 'light', path = '/notes' } = {}) {
  const page = await env.context.newPage();
  await page.setViewportSize({ width, height });
  await page.addInitScript(
    ([values, mode]) => {
      for (const [name, value] of Object.entries(values)) localStorage.setItem(`velliq.${name}`, String(value));
      localStorage.setItem('@velliq/themeMode', mode);
      // Links a click opens are recorded instead of opening windows.
      window.__opened = [];
      window.open = (url, target, features) => {
        window.__opened.push([String(url), target, features]);
        return null;
      };
    },
    [prefs, theme],
  );
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(env.url + path);
  await page.waitForFunction(() => window.__velliqTest !== undefined);
  await page.evaluate(() => {
    window.__velliqTest.setSession('user-1');
    window.__velliqTest.setMasterKey(true);
  });
  await page.waitForFunction(() => window.__velliqTest.state().isDbReady === true, null, { timeout: 20000 });
  return page;
}

/** Creates an entry through the store and returns its id. */
export function createEntry(page, type, options = {}) {
  return page.evaluate(([t, o]) => window.__velliqTest.entries.create(t, o), [type, options]);
}

/** The stored row and decrypted text of an entry. */
export function readEntry(page, id) {
  return page.evaluate((entryId) => window.__velliqTest.entries.read(entryId), id);
}

/** Runs SQL on the page's local database. */
export function sql(page, method, query, values = []) {
  return page.evaluate(([m, q, v]) => window.__velliqTest.entries.sql(m, q, v), [method, query, values]);
}

/** Moves to a section's address with the entry selected and waits for its editor (or its notice). */
export async function showEntry(page, id, section = 'notes') {
  await page.evaluate(([s, entryId]) => window.__velliqTest.navigate(`/${s}?id=${entryId}`), [section, id]);
  // The entry pane or screen itself (list rows and the workspace slot carry the id too).
  await page.waitForSelector(
    [
      `[data-testid^="entry-"][data-entry-id="${id}"]`,
      '[data-testid^="entry-"][data-state="not-found"]',
      '[data-testid^="entry-"][data-state="conflict"]',
    ].join(', '),
    { timeout: 10000 },
  );
}

/** Creates a note with the text and opens it; resolves with its id. */
export async function openNote(page, text, { section = 'notes', type = 'note', date = null, markNew = false } = {}) {
  const id = await createEntry(page, type, { text, date, markNew });
  await showEntry(page, id, section);
  return id;
}

// The open editor's view, found from its content element.
const VIEW = `document.querySelector('.velliq-editor .cm-content').cmTile.root.view`;

/** The open editor's whole document. */
export function docText(page) {
  return page.evaluate(`${VIEW}.state.doc.toString()`);
}

/** The open editor's main cursor position. */
export function cursorAt(page) {
  return page.evaluate(`${VIEW}.state.selection.main.head`);
}

/** Focuses the editor and puts the cursor (or a selection) at document offsets. */
export function placeCursor(page, anchor, head = anchor) {
  return page.evaluate(
    ([a, h]) => {
      const view = document.querySelector('.velliq-editor .cm-content').cmTile.root.view;
      view.focus();
      view.dispatch({ selection: { anchor: a < 0 ? view.state.doc.length + a + 1 : a, head: h < 0 ? view.state.doc.length + h + 1 : h } });
    },
    [anchor, head],
  );
}

/** The visible text of each rendered line. */
export function renderedLines(page) {
  return page.evaluate(() => [...document.querySelectorAll('.velliq-editor .cm-content .cm-line')].map((l) => l.textContent));
}
