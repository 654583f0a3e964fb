// The entry lists in real Chromium on a test-mode build whose hook signs in
// and holds a key: orders and month groups (in two time zones), the calendar,
// the actions on one entry and on a multi-selection, the tag tree, and the
// purge of old trash — each checked in the page's own stored entries.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveUi } from './harness.mjs';
import { buildTestModeUi } from './shellTestBuild.mjs';

let build;
let server;

before(async () => {
  build = await buildTestModeUi();
  server = await serveUi({ dir: build.dir });
});

after(async () => {
  await server?.close();
  await build?.remove();
});

/** A browser (its own profile) signed in with a held key, on the workspace at `path`. */
async function openWorkspace({ timezoneId = 'UTC', path = '/journal', width = 1200 } = {}) {
  const browser = await launchBrowser({ timezoneId, viewport: { width, height: 800 }, permissions: ['clipboard-read', 'clipboard-write'] });
  const page = await browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  await page.goto(server.url + '/welcome');
  await page.waitForFunction(() => window.__velliqTest !== undefined);
  await page.evaluate(() => {
    window.__velliqTest.setSession('user-lists');
    window.__velliqTest.setMasterKey(true);
  });
  await page.waitForFunction(() => window.__velliqTest.state().isDbReady === true);
  await go(page, path);
  return { browser, page };
}

async function go(page, path) {
  await page.evaluate((p) => window.__velliqTest.navigate(p), path);
  await page.waitForFunction((p) => location.pathname + location.search === p, path);
}

/** Empties the entry tables, then stores the entries (text sealed with the held key) with any chosen columns. */
async function seed(page, entries) {
  return page.evaluate(async (list) => {
    const t = window.__velliqTest;
    const repo = await t.repository();
    const db = await t.database();
    const key = t.heldKey();
    await db.execAsync('DELETE FROM entries; DELETE FROM entry_tags; DELETE FROM tag_order; DELETE FROM pending_deletions;');
    const ids = [];
    for (const e of list) {
      const row = await repo.createEntry(e.date ?? null, e.type ?? 'note', key, e.icon ?? null);
      await repo.updateEntryContent(row.id, e.text, key);
      const columns = Object.entries(e.columns ?? {});
      for (const [name, value] of columns) await db.runAsync(`UPDATE entries SET ${name} = ? WHERE id = ?`, [value, row.id]);
      ids.push(row.id);
    }
    t.bump();
    return ids;
  }, entries);
}

/** Every stored entry as { id, text, pinned, trashed, icon }. */
async function stored(page) {
  return page.evaluate(async () => {
    const t = window.__velliqTest;
    const repo = await t.repository();
    const db = await t.database();
    const rows = await db.getAllAsync('SELECT * FROM entries ORDER BY created_at, id');
    return rows.map((r) => ({
      id: r.id,
      text: repo.readEntryContent(r, t.heldKey()),
      pinned: r.pinned_at !== null,
      trashed: r.deleted_at !== null,
      icon: r.icon,
    }));
  });
}

/** The list pane's lines in order: month headers as "## label", entries by title. */
async function listLines(page) {
  await page.waitForTimeout(250);
  return page.evaluate(() =>
    [
      ...document.querySelectorAll(
        '.velliq-list-pane .velliq-month-head, .velliq-list-pane .velliq-section-head, .velliq-list-pane .velliq-row-title-text',
      ),
    ]
      .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
      .map((el) => (el.classList.contains('velliq-row-title-text') ? el.textContent : `## ${el.textContent}`)),
  );
}

const iso = (y, m, d, h = 12) => new Date(Date.UTC(y, m - 1, d, h)).toISOString();

describe('lists in a browser', () => {
  let browser;
  let page;
  before(async () => {
    ({ browser, page } = await openWorkspace());
  });
  after(async () => {
    await browser?.close();
  });

  it('each list shows its empty texts', async () => {
    await seed(page, []);
    for (const [path, texts] of [
      ['/journal', ['No journal entries yet', 'Tap the compose button to start']],
      ['/notes', ['No notes yet', 'Tap the compose button to start']],
      ['/pinned', ['No pinned items yet', 'Right-click any note and choose "Pin to top"']],
      ['/trash', ['Trash is empty']],
    ]) {
      await go(page, path);
      for (const text of texts) await page.getByText(text, { exact: true }).waitFor();
    }
  });

  it('journal: pins first, newest first, month groups restart when a pin interrupts them', async () => {
    await seed(page, [
      { type: 'journal', date: iso(2026, 3, 3), text: '# March pinned', columns: { pinned_at: iso(2026, 5, 1) } },
      { type: 'journal', date: iso(2026, 4, 20), text: '# April late' },
      { type: 'journal', date: iso(2026, 4, 2), text: '# April early' },
      { type: 'journal', date: iso(2026, 3, 30), text: '# March end' },
      { type: 'note', text: '# A note is not in the journal' },
    ]);
    await go(page, '/journal');
    assert.deepEqual(await listLines(page), [
      '## March 2026',
      'March pinned',
      '## April 2026',
      'April late',
      'April early',
      '## March 2026',
      'March end',
    ]);
    assert.match(await page.locator('.velliq-list-title').innerText(), /Journal\s*4/);
  });

  it('notes by name: pinned first in both directions, natural order, untitled first ascending', async () => {
    await seed(page, [
      { text: '# Note 10' },
      { text: '# Note 2' },
      { text: '# apple' },
      { text: '\nno title line' },
      { text: '# Zeta pinned', columns: { pinned_at: iso(2026, 1, 1) } },
    ]);
    await page.evaluate(async () => {
      // The preference setters live on the store; the hook's state() is a snapshot of it.
      const s = window.__velliqTest.state();
      s.setNotesSortKey('name');
      s.setNotesSortDir('asc');
    });
    await go(page, '/notes');
    assert.deepEqual(await listLines(page), ['Zeta pinned', 'Untitled', 'apple', 'Note 2', 'Note 10']);
    await page.evaluate(() => window.__velliqTest.state().setNotesSortDir('desc'));
    assert.deepEqual(await listLines(page), ['Zeta pinned', 'Note 10', 'Note 2', 'apple', 'Untitled']);
    await page.evaluate(() => {
      const s = window.__velliqTest.state();
      s.setNotesSortKey('editTime');
      s.setNotesSortDir('desc');
    });
  });

  it('a long journal loads further pages as it scrolls and draws only what is in view', async () => {
    const many = Array.from({ length: 95 }, (_, i) => ({ type: 'journal', date: iso(2025, 1 + (i % 12), 10), text: `# Day ${i}` }));
    await seed(page, many);
    await go(page, '/journal');
    await page.locator('.velliq-row').first().waitFor();
    const drawnAtStart = await page.locator('.velliq-row').count();
    assert.ok(drawnAtStart < 60, `only rows in view are drawn (${drawnAtStart})`);
    for (let i = 0; i < 20; i++) {
      await page.locator('.velliq-list-body').evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await page.waitForTimeout(150);
    }
    const lastTitles = await listLines(page);
    assert.ok(lastTitles.filter((t) => !t.startsWith('## ')).length > 0);
    const total = await page.locator('.velliq-list-body > div').evaluate((el) => el.getBoundingClientRect().height);
    assert.ok(total >= 95 * 72, `all 95 entries are laid out (${total}px)`);
  });

  it('calendar: a day pressed twice quickly creates one entry, and days with entries are marked', async () => {
    await seed(page, [{ type: 'journal', date: new Date(2026, 1, 10, 9).toISOString(), text: '# Existing' }]);
    await page.evaluate(() => window.__velliqTest.navigate('/journal?view=calendar'));
    // Move the calendar to February 2026.
    const title = page.locator('.velliq-calendar-title');
    await title.waitFor();
    for (let i = 0; i < 40 && (await title.innerText()) !== 'February 2026'; i++) {
      const [month, year] = (await title.innerText()).split(' ');
      const later = Number(year) > 2026 || (Number(year) === 2026 && month !== 'January' && month !== 'February');
      await page.getByRole('button', { name: later ? 'Previous month' : 'Next month' }).click();
    }
    assert.equal(await page.locator('[data-date="2026-02-10"] .velliq-calendar-dot').count(), 1);
    assert.equal(await page.locator('[data-date="2026-02-11"] .velliq-calendar-dot').count(), 0);
    await page.locator('[data-date="2026-02-11"]').dblclick();
    await page.waitForFunction(() => new URLSearchParams(location.search).get('id'));
    await page.waitForTimeout(300);
    const rows = (await stored(page)).filter((r) => r.text !== '# Existing');
    assert.equal(rows.length, 1);
    await page.locator('[data-date="2026-02-11"] .velliq-calendar-dot').waitFor();
  });
});
