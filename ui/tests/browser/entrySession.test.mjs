// The editing session and the entry screens in real Chromium on the real
// browser database: nothing typed is lost (closing the tab, switching entries,
// a failing store), an unreadable entry is never written, the journal date
// pill and its picker, the Saving badge, trash actions and narrow screens.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  createEntry,
  cursorAt,
  docText,
  openNote,
  openSignedInTab,
  placeCursor,
  readEntry,
  showEntry,
  sql,
  startEntryBrowser,
} from './entryPage.mjs';

let env;
before(async () => {
  env = await startEntryBrowser();
});
after(async () => {
  await env?.stop();
});

/** One tab at a time (the database allows one); closed when the body ends. */
async function withTab(options, body) {
  const page = await openSignedInTab(env, options);
  try {
    await body(page);
  } finally {
    if (!page.isClosed()) await page.close();
  }
}

const waitForStored = async (page, id, expected) => {
  for (let i = 0; i < 150; i++) {
    const { text } = await readEntry(page, id);
    if (text === expected) return;
    await page.waitForTimeout(100);
  }
  assert.equal((await readEntry(page, id)).text, expected);
};

describe('nothing typed is lost', () => {
  it('a character typed right before the tab closes is stored', async () => {
    let id;
    await withTab({}, async (page) => {
      id = await openNote(page, '# Draft\n');
      await placeCursor(page, -1);
      await page.keyboard.type('Z');
      // Closed as a user closes a tab: the page's unload handlers run.
      const closed = new Promise((resolve) => page.once('close', resolve));
      await page.close({ runBeforeUnload: true });
      await closed;
    });
    await withTab({}, async (page) => {
      // The workspace opening again stores what the closing page could not finish writing.
      await page.evaluate(() => window.__velliqTest.navigate('/notes'));
      await waitForStored(page, id, '# Draft\nZ');
    });
  });

  it('switching from A to B within the save delay stores A and shows B with its own text', async () => {
    await withTab({}, async (page) => {
      const a = await openNote(page, '# A\n');
      const b = await createEntry(page, 'note', { text: '# B\n' });
      await placeCursor(page, -1);
      await page.keyboard.type('typed in A');
      await showEntry(page, b);
      assert.equal(await docText(page), '# B\n');
      await waitForStored(page, a, '# A\ntyped in A');
      assert.equal((await readEntry(page, b)).text, '# B\n');
    });
  });

  it('a long entry typed into is sealed in the sealing worker and stored, the worker never given up', async () => {
    await withTab({}, async (page) => {
      const errors = [];
      page.on('console', (message) => message.text().includes('Sealing worker failed') && errors.push(message.text()));
      const long = `# Long\n${'a line of a long entry, #tagged\n'.repeat(3000)}`;
      const id = await openNote(page, long);
      await placeCursor(page, -1);
      await page.keyboard.type('typed');
      await waitForStored(page, id, `${long}typed`);
      assert.ok(
        page.workers().some((worker) => worker.url().includes('sealWorker')),
        'the long text went through the sealing worker',
      );
      assert.deepEqual(errors, []);
    });
  });

  it('a store that refuses writes keeps the text on screen, says so after repeated failure, and saves it on the next pause', async () => {
    await withTab({}, async (page) => {
      const id = await openNote(page, '# Kept\n');
      const before = await readEntry(page, id);
      await sql(page, 'execAsync', "CREATE TRIGGER refuse BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
      await placeCursor(page, -1);
      await page.keyboard.type('one');
      await page.waitForTimeout(800);
      await page.keyboard.type(' two');
      await page.getByText("This entry couldn't be saved.", { exact: false }).waitFor({ timeout: 5000 });
      assert.equal(await docText(page), '# Kept\none two');
      assert.equal((await readEntry(page, id)).row.updated_at, before.row.updated_at);

      await sql(page, 'execAsync', 'DROP TRIGGER refuse');
      await page.keyboard.type('!');
      await waitForStored(page, id, '# Kept\none two!');
    });
  });

  it('a write refused once is written by the next trigger even with no further key press', async () => {
    await withTab({}, async (page) => {
      const id = await openNote(page, '# Once\n');
      await sql(page, 'execAsync', "CREATE TRIGGER refuse BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'busy'); END;");
      await placeCursor(page, -1);
      await page.keyboard.type('last words');
      await page.waitForTimeout(800);
      await sql(page, 'execAsync', 'DROP TRIGGER refuse');
      // Leaving the entry is a trigger.
      await page.evaluate(() => window.__velliqTest.navigate('/notes'));
      await waitForStored(page, id, '# Once\nlast words');
    });
  });

  it('an entry sealed with another key opens read-only with a notice and its ciphertext never changes', async () => {
    await withTab({}, async (page) => {
      const id = await createEntry(page, 'note', { text: 'placeholder' });
      // 40 random bytes under a random nonce: no key opens them.
      const blob = Buffer.from(Array.from({ length: 40 }, (_, i) => (i * 37 + 11) % 256)).toString('base64');
      const nonce = Buffer.alloc(24, 9).toString('base64');
      await sql(page, 'runAsync', 'UPDATE entries SET encrypted_blob = ?, nonce = ? WHERE id = ?', [blob, nonce, id]);
      const before = (await readEntry(page, id)).row;
      await showEntry(page, id);
      await page.locator('[data-notice="unreadable"]').waitFor();
      assert.equal(await page.locator('.velliq-editor .cm-content').count(), 0);
      await page.keyboard.type('typing attempts');
      await page.keyboard.press('Enter');
      await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
      await page.waitForTimeout(800);
      const after = (await readEntry(page, id)).row;
      assert.deepEqual([after.encrypted_blob, after.nonce, after.updated_at], [before.encrypted_blob, before.nonce, before.updated_at]);
    });
  });
});

describe('a text replaced in storage while the entry is open', () => {
  it('is adopted in place: cursor kept, and undo does not bring the old text back', async () => {
    await withTab({}, async (page) => {
      const id = await openNote(page, '# Title\nbody line\nthird');
      await placeCursor(page, -1);
      await page.keyboard.type('!');
      await waitForStored(page, id, '# Title\nbody line\nthird!');
      // A rename from a list (or a version from another device) rewrites the first line.
      await page.evaluate((entryId) => window.__velliqTest.entries.save(entryId, '# New title\nbody line\nthird!'), id);
      await page.waitForFunction(
        () => document.querySelector('.velliq-editor .cm-content').cmTile.root.view.state.doc.line(1).text === '# New title',
      );
      assert.equal(await cursorAt(page), '# New title\nbody line\nthird!'.length);
      await page.keyboard.type('?');
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+z');
      assert.equal(await docText(page), '# New title\nbody line\nthird');
      await waitForStored(page, id, '# New title\nbody line\nthird');
    });
  });
});

describe('journal date pill and picker', () => {
  it('shows the date in the chosen format and saves a date picked with the rounding rules', async () => {
    await withTab({ prefs: { dateTimeFormat: 'compact-12h' } }, async (page) => {
      // 14 May 2024, 10:58 local time.
      const date = await page.evaluate(() => new Date(2024, 4, 14, 10, 58, 7, 250).toISOString());
      const id = await openNote(page, '# Day\n', { type: 'journal', date, section: 'journal' });
      const pill = page.getByRole('button', { name: 'Edit date and time' });
      assert.equal((await pill.textContent()).trim(), 'May 14, 2024 · 10:58 AM');
      await pill.click();
      const dialog = page.getByRole('dialog', { name: 'Edit date & time' });
      assert.equal((await dialog.getByTestId('picker-month').textContent()).trim(), 'May 2024');
      assert.equal(await dialog.getByRole('gridcell').count(), 42);
      const time = dialog.getByRole('button', { name: '10:58' });
      await time.click();
      assert.equal(await dialog.getByRole('listbox', { name: 'Minute' }).getByRole('option', { selected: true }).textContent(), '00');
      assert.equal(await dialog.getByRole('listbox', { name: 'Hour' }).getByRole('option', { selected: true }).textContent(), '10');
      await dialog.getByRole('listbox', { name: 'Hour' }).getByRole('option', { name: '12' }).click();
      await dialog.getByRole('button', { name: 'PM', exact: true }).click();
      await dialog.getByRole('listbox', { name: 'Minute' }).getByRole('option', { name: '15' }).click();
      assert.equal(await dialog.getByRole('listbox', { name: 'Minute' }).count(), 0);
      // A day of the next month, shown dimmed in May's grid, moves the view there.
      await dialog.getByRole('gridcell', { name: new Date(2024, 5, 2).toDateString() }).click();
      assert.equal((await dialog.getByTestId('picker-month').textContent()).trim(), 'June 2024');
      await dialog.getByRole('button', { name: 'Save date' }).click();
      assert.equal(await dialog.count(), 0);
      const expected = await page.evaluate(() => new Date(2024, 5, 2, 12, 15, 7, 250).toISOString());
      await page.waitForFunction(
        ([entryId, iso]) => window.__velliqTest.entries.read(entryId).then((r) => r.row.date === iso),
        [id, expected],
      );
      await page.getByRole('button', { name: 'Edit date and time' }).getByText('Jun 2, 2024 · 12:15 PM').waitFor();
    });
  });

  it('a journal entry without a date says "No date"; its picker opens on today and steps across the year', async () => {
    await withTab({}, async (page) => {
      await openNote(page, '# Undated\n', { type: 'journal', section: 'journal' });
      const pill = page.getByRole('button', { name: 'Edit date and time' });
      assert.equal((await pill.textContent()).trim(), 'No date');
      await pill.click();
      const dialog = page.getByRole('dialog');
      const thisMonth = await page.evaluate(() => new Date().toLocaleString('en-US', { month: 'long', year: 'numeric' }));
      assert.equal((await dialog.getByTestId('picker-month').textContent()).trim(), thisMonth);
      assert.equal(await dialog.locator('[aria-selected="true"][role=gridcell]').count(), 1);
      const month = new Date().getMonth();
      for (let i = 0; i <= month; i++) await dialog.getByRole('button', { name: 'Previous month' }).click();
      assert.equal((await dialog.getByTestId('picker-month').textContent()).trim(), `December ${new Date().getFullYear() - 1}`);
      await dialog.getByRole('button', { name: 'Next month' }).click();
      assert.equal((await dialog.getByTestId('picker-month').textContent()).trim(), `January ${new Date().getFullYear()}`);
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      assert.equal((await pill.textContent()).trim(), 'No date');
    });
  });
});

describe('entry pane actions', () => {
  it('Move to Trash from the context menu asks first, then trashes and clears the selection', async () => {
    await withTab({}, async (page) => {
      const id = await openNote(page, '# Bin me\n');
      await page.locator('.velliq-editor .cm-content').click({ button: 'right' });
      const labels = await page.getByRole('menuitem').allTextContents();
      assert.deepEqual(labels, [
        'Switch to raw markdown',
        'Change icon',
        'Edit Title',
        'Cut',
        'Copy',
        'Paste',
        'Select All',
        'Find in Note',
        'Find in All Notes',
        'Insert Heading',
        'Insert List',
        'Move to Trash',
      ]);
      await page.getByRole('menuitem', { name: 'Move to Trash' }).click();
      await page.getByText("You can restore it from Trash within 30 days. After that it's permanently deleted.").waitFor();
      await page.getByRole('button', { name: 'Move to Trash' }).click();
      await page.waitForFunction(() => location.search === '');
      assert.ok((await readEntry(page, id)).row.deleted_at);
    });
  });

  it('in Trash the editor refuses input and the toolbar offers Restore and Delete forever', async () => {
    await withTab({}, async (page) => {
      const kept = await openNote(page, '# Restore me\n', { section: 'trash' });
      await sql(page, 'runAsync', 'UPDATE entries SET deleted_at = updated_at WHERE id = ?', [kept]);
      await placeCursor(page, -1);
      await page.keyboard.type('nope');
      assert.equal(await docText(page), '# Restore me\n');
      await page.locator('.velliq-editor .cm-content').click({ button: 'right' });
      assert.equal(await page.getByRole('menuitem', { name: 'Move to Trash' }).count(), 0);
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Restore entry' }).click();
      await page.waitForFunction(() => location.search === '');
      assert.equal((await readEntry(page, kept)).row.deleted_at, null);

      const doomed = await openNote(page, '# Delete me\n', { section: 'trash' });
      await page.getByRole('button', { name: 'Delete forever' }).click();
      await page.getByText('This note will be permanently removed and cannot be recovered.').waitFor();
      await page.getByRole('dialog').getByRole('button', { name: 'Delete forever' }).click();
      await page.waitForFunction(() => location.search === '');
      assert.equal((await readEntry(page, doomed)).row, null);
    });
  });

  it('an entry in conflict opens the resolver in Pinned, never an editor over its text', async () => {
    await withTab({}, async (page) => {
      const id = await createEntry(page, 'note', { text: '# Mine\n' });
      await sql(page, 'runAsync', "UPDATE entries SET sync_status = 'conflict' WHERE id = ?", [id]);
      await page.evaluate((entryId) => window.__velliqTest.navigate(`/pinned?id=${entryId}`), id);
      await page.getByRole('heading', { name: 'Resolve conflict' }).waitFor();
      assert.equal(await page.locator('.velliq-editor .cm-content').count(), 0);
      assert.equal((await readEntry(page, id)).text, '# Mine\n');
    });
  });
});

describe('narrow entry screens', () => {
  it('Notes: Back, "Find in note", Ctrl+F, a pulsing Saving badge while a timed save runs, live preview whatever the preferences', async () => {
    await withTab({ width: 420, height: 760, prefs: { editorViewMode: 'raw', showLineNumbers: true } }, async (page) => {
      const id = await openNote(page, '# Narrow\n', { markNew: true });
      assert.equal(await page.getByTestId('entry-screen').count(), 1);
      assert.equal(await page.locator('.cm-gutters').count(), 0);
      assert.equal(await page.locator('.velliq-editor').getAttribute('data-mode'), 'simple');
      // A new entry takes the focus at the end of its first line (once its editor is made).
      await page.waitForFunction(() => document.activeElement?.classList.contains('cm-content'), null, { timeout: 10000 });
      await page.evaluate(() => {
        window.__sawSaving = false;
        // The badge may come and go between two observer callbacks: look at the added nodes themselves.
        new MutationObserver((records) => {
          for (const record of records) {
            for (const node of record.addedNodes) {
              if (node.nodeType === 1 && node.matches('.velliq-saving-badge') && node.textContent === 'Saving...')
                window.__sawSaving = true;
            }
          }
        }).observe(document.body, { subtree: true, childList: true });
      });
      await page.keyboard.type('Title');
      await waitForStored(page, id, '# NarrowTitle\n');
      assert.equal(await page.evaluate(() => window.__sawSaving), true);
      assert.equal(await page.locator('.velliq-saving-badge').count(), 0);

      await page.getByRole('button', { name: 'Find in note' }).click();
      await page.locator('.cm-search').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('.velliq-entry-toolbar').click();
      await page.keyboard.press('Control+f');
      await page.locator('.cm-search').waitFor();
      await page.getByRole('button', { name: 'Back' }).click();
      await page.waitForFunction(() => location.pathname === '/notes' && location.search === '');
    });
  });

  it('Journal and Trash: "Find in entry", a plain date pill, and a read-only editor in Trash', async () => {
    await withTab({ width: 420, height: 760, prefs: { dateTimeFormat: 'verbose-12h' } }, async (page) => {
      const date = await page.evaluate(() => new Date(2024, 4, 14, 23, 30).toISOString());
      await openNote(page, '# Day\n', { type: 'journal', date, section: 'journal' });
      assert.equal(await page.getByRole('button', { name: 'Find in entry' }).count(), 1);
      assert.equal(await page.getByRole('button', { name: 'Edit date and time' }).count(), 0);
      assert.equal((await page.getByTestId('date-pill').textContent()).trim(), 'Tuesday, May 14, 2024 · 11:30 PM');

      await openNote(page, '# Gone\n', { section: 'trash' });
      await placeCursor(page, -1);
      await page.keyboard.type('x');
      assert.equal(await docText(page), '# Gone\n');
      await page.getByRole('button', { name: 'Find in entry' }).waitFor();
    });
  });

  it('a missing entry shows "Entry not found"', async () => {
    await withTab({ width: 420, height: 760 }, async (page) => {
      await page.evaluate(() => window.__velliqTest.navigate('/notes?id=00000000-0000-4000-8000-000000000000'));
      await page.getByText('Entry not found').waitFor();
      assert.equal(await page.getByRole('button', { name: 'Back' }).count(), 1);
    });
  });
});
