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

/**
 * Runs in the page before its code: records, for every component whose
 * function ran in a commit, the first element it draws. Read and cleared
 * with `renderedSince(page)`. Works on the minified build (no names needed).
 */
function recordRenders() {
  const rendered = [];
  window.__renderedHosts = rendered;
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    checkDCE: () => {},
    onCommitFiberUnmount: () => {},
    onPostCommitFiberRoot: () => {},
    onScheduleFiberRoot: () => {},
    onCommitFiberRoot: (_id, root) => {
      const stack = [root.current];
      while (stack.length) {
        const fiber = stack.pop();
        // A component (not a host element) whose function ran: React flags it PerformedWork (1).
        if (typeof fiber.type !== 'string' && fiber.type && (fiber.flags & 1) === 1) {
          let host = fiber;
          while (host && !(host.stateNode instanceof Element)) host = host.child;
          if (host) rendered.push(host.stateNode);
        }
        // A subtree this commit did not visit keeps the very same child fibers.
        if (fiber.alternate && fiber.child === fiber.alternate.child) continue;
        for (let child = fiber.child; child; child = child.sibling) stack.push(child);
      }
    },
  };
}

/** Components drawn since the last call: how many inside the list pane and the sidebar, and which entry rows. */
function renderedSince(page) {
  return page.evaluate(() => {
    const hosts = window.__renderedHosts.splice(0).filter((el) => el.isConnected);
    return {
      listPane: hosts.filter((el) => el.closest('.velliq-list-pane')).length,
      sidebar: hosts.filter((el) => el.closest('.velliq-sidebar')).length,
      rows: [...new Set(hosts.map((el) => el.closest('[data-entry-id]')?.dataset.entryId).filter(Boolean))],
    };
  });
}

/** A browser (its own profile) signed in with a held key, on the workspace at `path`. */
async function openWorkspace({ timezoneId = 'UTC', path = '/journal', width = 1200 } = {}) {
  const browser = await launchBrowser({ timezoneId, viewport: { width, height: 800 }, permissions: ['clipboard-read', 'clipboard-write'] });
  await browser.context.addInitScript(recordRenders);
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
        '.velliq-list-pane .velliq-month-head, .velliq-list-pane .velliq-section-head, .velliq-list-pane .velliq-entry-row-title-text',
      ),
    ]
      .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
      .map((el) => (el.classList.contains('velliq-entry-row-title-text') ? el.textContent : `## ${el.textContent}`)),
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

  it('a change of stored entries that changes no listed row draws nothing; a changed row draws only itself', async () => {
    const ids = await seed(
      page,
      Array.from({ length: 12 }, (_, i) => ({ text: `# Note ${i}\nbody #tagged` })),
    );
    await go(page, '/notes');
    await page.getByText('Note 11', { exact: true }).waitFor();
    // The new entries' tags are indexed once (a real change of their rows); the list reads them after that.
    const unindexed = () =>
      page.evaluate(async () => {
        const db = await window.__velliqTest.database();
        return (await db.getAllAsync('SELECT id FROM entries WHERE tags_indexed_at IS NULL')).length;
      });
    while ((await unindexed()) > 0) await page.waitForTimeout(100);
    await page.evaluate(() => window.__velliqTest.bump());
    await page.waitForTimeout(600);
    await renderedSince(page);

    // What a sync run that brought nothing does: both counters move.
    await page.evaluate(() => window.__velliqTest.bump());
    await page.waitForTimeout(600);
    assert.deepEqual(await renderedSince(page), { listPane: 0, sidebar: 0, rows: [] });

    await page.evaluate(async (id) => {
      const t = window.__velliqTest;
      await (await t.repository()).updateEntryContent(id, '# Note 5 renamed\nbody #tagged', t.heldKey());
      t.bump();
    }, ids[5]);
    await page.getByText('Note 5 renamed', { exact: true }).waitFor();
    await page.waitForTimeout(300);
    const drawn = await renderedSince(page);
    assert.deepEqual(drawn.rows, [ids[5]]);
    assert.equal(drawn.sidebar, 0);
    assert.equal((await listLines(page)).length, 12);
  });

  it('a long journal loads further pages as it scrolls and draws only what is in view', async () => {
    const many = Array.from({ length: 95 }, (_, i) => ({ type: 'journal', date: iso(2025, 1 + (i % 12), 10), text: `# Day ${i}` }));
    await seed(page, many);
    await go(page, '/journal');
    await page.locator('.velliq-entry-row').first().waitFor();
    const drawnAtStart = await page.locator('.velliq-entry-row').count();
    assert.ok(drawnAtStart < 60, `only rows in view are drawn (${drawnAtStart})`);
    // More pages wait below, out of sight: nothing in the list may keep animating there, or an idle window never stops drawing.
    assert.equal(await page.locator('.velliq-list-more').count(), 1);
    const endlessInList = () =>
      page.evaluate(() =>
        document
          .getAnimations()
          .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations === Infinity)
          .filter((a) => a.effect?.target?.closest?.('.velliq-list-body'))
          .map((a) => a.animationName ?? 'animation'),
      );
    assert.deepEqual(await endlessInList(), []);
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
    // The month's marks arrive from the database after the month is drawn.
    await page.locator('[data-date="2026-02-10"] .velliq-calendar-dot').waitFor();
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

/** Opens the context menu of the listed entry with that title. */
async function menuOf(page, title) {
  await page.locator('.velliq-entry-row', { hasText: title }).first().click({ button: 'right' });
  await page.getByRole('menu').waitFor();
}

/** Answers the confirmation with `title`, after checking its message. */
async function answer(page, { title, message, button }) {
  const dialog = page.getByRole('dialog');
  await dialog.getByText(title, { exact: true }).waitFor();
  await dialog.getByText(message, { exact: true }).waitFor();
  await dialog.getByRole('button', { name: button, exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
}

async function waitStored(page, check) {
  for (let i = 0; i < 50; i++) {
    const rows = await stored(page);
    if (check(rows)) return rows;
    await page.waitForTimeout(100);
  }
  return assert.fail(`stored entries never matched: ${JSON.stringify(await stored(page))}`);
}

describe('actions on listed entries', () => {
  let browser;
  let page;
  before(async () => {
    ({ browser, page } = await openWorkspace({ path: '/notes' }));
  });
  after(async () => {
    await browser?.close();
  });

  it('pin, move pins, copy link, duplicate, rename in place and change icon', async () => {
    const [a, b] = await seed(page, [{ text: '# Alpha\nfirst' }, { text: '# Beta\nsecond' }]);
    await go(page, '/notes');
    await menuOf(page, 'Alpha');
    await page.getByRole('menuitem', { name: 'Pin to top' }).click();
    await waitStored(page, (rows) => rows.find((r) => r.id === a).pinned);
    await menuOf(page, 'Beta');
    await page.getByRole('menuitem', { name: 'Pin to top' }).click();
    await waitStored(page, (rows) => rows.every((r) => r.pinned));
    assert.deepEqual(await listLines(page), ['Beta', 'Alpha']);
    await menuOf(page, 'Beta');
    assert.equal(await page.getByRole('menuitem', { name: 'Move pin up' }).count(), 0, 'the top pin cannot move up');
    await page.getByRole('menuitem', { name: 'Move pin down' }).click();
    await page.waitForTimeout(300);
    assert.deepEqual(await listLines(page), ['Alpha', 'Beta']);

    await menuOf(page, 'Alpha');
    await page.getByRole('menuitem', { name: 'Copy link' }).click();
    await page.getByText('Link copied').waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `velliq://note/${a}`);

    await menuOf(page, 'Beta');
    await page.getByRole('menuitem', { name: 'Duplicate' }).click();
    const rows = await waitStored(page, (list) => list.length === 3);
    const copy = rows.find((r) => r.id !== a && r.id !== b);
    assert.equal(copy.text, '# Beta\nsecond');
    await page.waitForFunction((id) => new URLSearchParams(location.search).get('id') === id, copy.id);

    await menuOf(page, 'Alpha');
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = page.getByRole('textbox', { name: 'Rename note' });
    assert.equal(await field.inputValue(), 'Alpha');
    await field.fill('Alpha renamed');
    await field.press('Enter');
    await waitStored(page, (list) => list.find((r) => r.id === a).text === '# Alpha renamed\nfirst');

    await menuOf(page, 'Beta');
    await page.getByRole('menuitem', { name: 'Change icon' }).click();
    await page.getByRole('dialog', { name: 'Choose an icon' }).getByRole('button', { name: 'Idea' }).click();
    await waitStored(page, (list) => list.find((r) => r.id === b).icon === 'zap');
  });

  it('trash, restore and delete forever ask with their texts and change only what was chosen', async () => {
    const [keep, gone] = await seed(page, [{ text: '# Keep me' }, { text: '# Throw me' }]);
    await go(page, `/notes?id=${gone}`);
    await menuOf(page, 'Throw me');
    await page.getByRole('menuitem', { name: 'Move to Trash' }).click();
    await answer(page, {
      title: 'Move to Trash?',
      message: "You can restore it from Trash within 30 days. After that it's permanently deleted.",
      button: 'Move to Trash',
    });
    await waitStored(page, (rows) => rows.find((r) => r.id === gone).trashed);
    await page.waitForFunction(() => !new URLSearchParams(location.search).get('id'), null, { timeout: 3000 });
    await go(page, '/trash');
    assert.deepEqual(await listLines(page), ['## Notes', 'Throw me']);
    await menuOf(page, 'Throw me');
    await page.getByRole('menuitem', { name: 'Restore' }).click();
    await waitStored(page, (rows) => !rows.find((r) => r.id === gone).trashed);

    await page.evaluate(async (id) => (await window.__velliqTest.repository()).softDeleteEntry(id), gone);
    await page.evaluate(() => window.__velliqTest.bump());
    await menuOf(page, 'Throw me');
    await page.getByRole('menuitem', { name: 'Delete Forever' }).click();
    await answer(page, {
      title: 'Delete forever?',
      message: 'This note will be permanently removed and cannot be recovered.',
      button: 'Delete forever',
    });
    const rows = await waitStored(page, (list) => list.length === 1);
    assert.equal(rows[0].id, keep);
  });

  it('bulk: select, select all, trash with singular and plural texts, restore and delete', async () => {
    await seed(page, [{ text: '# One' }, { text: '# Two' }, { text: '# Three' }]);
    await go(page, '/notes');
    await page.locator('.velliq-entry-row', { hasText: 'One' }).click({ modifiers: ['Control'] });
    await page.getByRole('heading', { name: '1 selected' }).waitFor();
    await page.locator('.velliq-entry-row', { hasText: 'Two' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Move to Trash' }).click();
    await answer(page, {
      title: 'Move to Trash?',
      message: "Move 2 notes to Trash. After 30 days they're permanently deleted.",
      button: 'Move to Trash',
    });
    await waitStored(page, (rows) => rows.filter((r) => r.trashed).length === 2);
    await page.getByRole('heading', { name: /selected/ }).waitFor({ state: 'detached' });

    await page.locator('.velliq-entry-row', { hasText: 'Three' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Select' }).click();
    await page.locator('.velliq-entry-row', { hasText: 'Three' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Move to Trash' }).click();
    await answer(page, {
      title: 'Move to Trash?',
      message: "Move 1 note to Trash. After 30 days they're permanently deleted.",
      button: 'Cancel',
    });
    await page.getByRole('button', { name: 'Cancel bulk select' }).click();

    await go(page, '/trash');
    await page.locator('.velliq-entry-row', { hasText: 'One' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Select' }).click();
    await page.getByRole('button', { name: 'Select all' }).click();
    await page.getByRole('heading', { name: '2 selected' }).waitFor();
    await page.locator('.velliq-entry-row', { hasText: 'Two' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Restore' }).click();
    await waitStored(page, (rows) => rows.every((r) => !r.trashed));

    await page.evaluate(async () => {
      const t = window.__velliqTest;
      const repo = await t.repository();
      const db = await t.database();
      for (const { id } of await db.getAllAsync('SELECT id FROM entries')) await repo.softDeleteEntry(id);
      t.bump();
    });
    await page.locator('.velliq-entry-row', { hasText: 'One' }).click({ modifiers: ['Control'] });
    await page.getByRole('button', { name: 'Select all' }).click();
    await page.locator('.velliq-entry-row', { hasText: 'Three' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Delete Forever' }).click();
    await answer(page, { title: 'Delete forever?', message: 'Delete 3 notes forever? This cannot be undone.', button: 'Delete forever' });
    await waitStored(page, (rows) => rows.length === 0);
  });

  it('tag tree: filter by a tag and its descendants, rename merging into an existing tag, delete, custom order', async () => {
    await seed(page, [
      { text: '# Standup\n#work/meetings' },
      { text: '# Plan\n#work' },
      { text: '# Groceries\n#home' },
      { text: '# Roof\n#house' },
      { text: '# First\n#alpha' },
      { text: '# Last\n#zulu' },
    ]);
    await go(page, '/notes');
    const notesItem = page.locator('.velliq-sidebar-item', { hasText: 'Notes' });
    await notesItem.click();
    await page.locator('[data-tag="work"]').waitFor();
    await page.locator('[data-tag="work"]').click();
    await page.waitForFunction(() => new URLSearchParams(location.search).get('tag') === 'work');
    assert.deepEqual((await listLines(page)).sort(), ['Plan', 'Standup']);

    await page.locator('[data-tag="house"]').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Rename tag' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByText('Updates 1 note.').waitFor();
    const field = dialog.getByRole('textbox', { name: 'New tag name' });
    await field.fill('bad name!');
    await field.press('Enter');
    await dialog.getByRole('alert').waitFor();
    await field.fill('home');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Renamed #house to #home').waitFor();
    await waitStored(page, (rows) => rows.find((r) => r.text.startsWith('# Roof')).text.includes('#home'));
    await page.locator('[data-tag="house"]').waitFor({ state: 'detached' });

    await page.locator('[data-tag="home"]').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Delete tag' }).click();
    await answer(page, {
      title: 'Delete tag #home?',
      message: 'This removes the tag from every note that uses it. The notes themselves are kept.',
      button: 'Delete tag',
    });
    const rows = await waitStored(page, (list) => list.every((r) => !r.text.includes('#home')));
    assert.equal(rows.length, 6, 'the notes themselves are kept');

    await page.evaluate(() => window.__velliqTest.state().setTagsSortMode('custom'));
    await page.locator('[data-tag="alpha"]').click({ button: 'right' });
    assert.equal(await page.getByRole('menuitem', { name: 'Move up' }).getAttribute('aria-disabled'), 'true');
    await page.getByRole('menuitem', { name: 'Move down' }).click();
    await page.waitForFunction(
      () => [...document.querySelectorAll('.velliq-tag-label')].map((el) => el.dataset.tag).join() === 'work,alpha,zulu',
    );
    const order = await page.evaluate(async () =>
      (await window.__velliqTest.database()).getAllAsync(
        "SELECT name, position, sync_status FROM tag_order WHERE parent_path = '' ORDER BY position",
      ),
    );
    assert.deepEqual(order, [
      { name: 'work', position: 0, sync_status: 'dirty' },
      { name: 'alpha', position: 1, sync_status: 'dirty' },
      { name: 'zulu', position: 2, sync_status: 'dirty' },
    ]);
    await page.evaluate(() => window.__velliqTest.state().setTagsSortMode('name'));
  });
});

describe('month groups follow the device time zone', () => {
  for (const [timezoneId, expected] of [
    ['America/Los_Angeles', ['## March 2026', 'Edge of month']],
    ['Asia/Tokyo', ['## April 2026', 'Edge of month']],
  ]) {
    it(timezoneId, async () => {
      const { browser, page } = await openWorkspace({ timezoneId });
      try {
        await seed(page, [{ type: 'journal', date: '2026-03-31T23:30:00.000Z', text: '# Edge of month' }]);
        await go(page, '/journal');
        assert.deepEqual(await listLines(page), expected);
      } finally {
        await browser.close();
      }
    });
  }
});

describe('trash retention', () => {
  it('at start an entry trashed 31 days ago is deleted for good, one trashed 29 days ago stays', async () => {
    const { browser, page } = await openWorkspace({ path: '/trash' });
    try {
      const day = 86_400_000;
      const ago = (days) => new Date(Date.now() - days * day).toISOString();
      await seed(page, [
        { text: '# Old', columns: { deleted_at: ago(31), base_updated_at: ago(40) } },
        { text: '# Recent', columns: { deleted_at: ago(29) } },
      ]);
      // A new start of the program on the same storage.
      await page.goto(server.url + '/welcome');
      await page.waitForFunction(() => window.__velliqTest !== undefined);
      await page.evaluate(() => {
        window.__velliqTest.setSession('user-lists');
        window.__velliqTest.setMasterKey(true);
      });
      await page.waitForFunction(() => window.__velliqTest.state().isDbReady === true);
      await go(page, '/trash');
      const rows = await waitStored(page, (list) => list.length === 1);
      assert.equal(rows[0].text, '# Recent');
      const queued = await page.evaluate(async () =>
        (await window.__velliqTest.database()).getAllAsync('SELECT id FROM pending_deletions'),
      );
      assert.equal(queued.length, 1, 'the server copy of the synced entry is queued for deletion');
    } finally {
      await browser.close();
    }
  });
});
