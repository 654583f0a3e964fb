// Opening an entry from the notes list in the app page, timed from the click.

/** The mark the app's editor warm-up leaves once it has ended (see editorWarmUp.ts). */
const WARM_UP_ENDED_MARK = 'velliq:editor warm-up ended';

/**
 * Resolves once the app's editor warm-up has ended in `page`, so that nothing
 * timed afterwards shares the page's thread with its idle work.
 */
export function editorWarmUpEnded(page) {
  return page.waitForFunction((mark) => performance.getEntriesByName(mark).length > 0, WARM_UP_ENDED_MARK, { timeout: 30000 });
}

/**
 * Opens an entry as a user does: the notes list is shown with the entry's row
 * (the pane says "Select a note"), the pointer has moved over the window and
 * the editor's code has loaded, the page has settled, and the row is clicked.
 * Resolves with the ms from the click event to the first frame painted after
 * the editor shows the entry's text.
 * `beforeClick` runs once the page has settled (a profiler may start there).
 */
export async function openFromList(page, id, beforeClick = async () => {}) {
  await page.evaluate(() => window.__velliqTest.navigate('/notes'));
  const row = `.velliq-list-pane .velliq-entry-row[data-entry-id="${id}"]`;
  await page.waitForSelector(row, { timeout: 30000 });
  await page.waitForSelector('[data-testid="entry-pane"][data-state="empty"]', { timeout: 30000 });
  // A user's pointer moves over the window well before a click; that first
  // sign of use is what loads the editor's code (and then warms it up).
  await page.mouse.move(20, 20);
  await page.waitForFunction(
    () => performance.getEntriesByType('resource').some((entry) => /\/EntryPane-[^/]*\.js$/.test(entry.name)),
    null,
    { timeout: 30000 },
  );
  // The editor's warm-up has ended, and the list's own reading and drawing settle, before the click.
  await editorWarmUpEnded(page);
  await page.waitForTimeout(1500);
  await page.evaluate((entryId) => {
    window.__velliqOpened = new Promise((resolve) => {
      document.addEventListener(
        'click',
        async (event) => {
          const clicked = event.timeStamp;
          // Marks for a trace of the open (see editorOpenTrace.mjs).
          console.timeStamp('velliq-open-click');
          window.__velliqSqlLog?.push({ sent: performance.now(), answered: performance.now(), op: '--', sql: 'click' });
          const editor = `[data-testid="entry-pane"][data-entry-id="${entryId}"] .cm-content`;
          while (!document.querySelector(editor)?.textContent) await new Promise((r) => setTimeout(r, 1));
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          console.timeStamp('velliq-open-painted');
          resolve(performance.now() - clicked);
        },
        { capture: true, once: true },
      );
    });
  }, id);
  await beforeClick();
  await page.click(row);
  return page.evaluate(() => window.__velliqOpened);
}
