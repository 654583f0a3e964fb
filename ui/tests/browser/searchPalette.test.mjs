// The search palette in real Chromium on a test-mode build: a signed-in
// session with a held key, the real in-browser database on OPFS, entries
// written through the repository. Covers ranking and matching as seen in the
// palette, keyboard and pointer use, opening results, the index following
// edits, trash and deletion, lock clearing it, the partial state while it
// builds, the "More" sheet, and that nothing of the index is ever stored.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveUi } from './harness.mjs';
import { buildTestModeUi } from './shellTestBuild.mjs';

let build;
let server;
let browser;
let page;
const ids = {};

const hook = (fn, ...args) => page.evaluate(([name, values]) => window.__velliqTest[name](...values), [fn, args]);
const entries = (fn, ...args) => page.evaluate(([name, values]) => window.__velliqTest.searchEntries[name](...values), [fn, args]);
const searchStatus = () => page.evaluate(() => window.__velliqTest.searchStatus());
const input = () => page.getByRole('textbox', { name: 'Search notes' });
const address = () => page.evaluate(() => location.pathname + location.search);

const FIXTURE = [
  ['meeting', 'Meeting notes\nAgenda for the weekly sync', 'note'],
  ['meetTeam', 'Meet the team\nNames and faces', 'note'],
  ['roadmap', 'Roadmap\nPlans for spring #work/project-alpha', 'note'],
  ['greek', 'Greek letters\nalpha beta gamma', 'note'],
  ['garden', 'Garden diary\nTomatoes and basil on the balcony', 'journal'],
  ['harbourTitle', 'Harbour\nBoats at dusk', 'note'],
  ['harbourBody', 'Diary\nWent down to the harbour today', 'note'],
];

const shownTitles = () => page.evaluate(() => [...document.querySelectorAll('.velliq-search-row-title')].map((e) => e.textContent));

/** The titles of the rows shown, in order, once the list has settled on `query`. */
async function resultsFor(query) {
  await input().fill(query);
  await page.waitForTimeout(60);
  return shownTitles();
}

/**
 * The rows shown for `query` once the index has caught up with changes just
 * stored: the refresh runs after the change, so the rows are awaited (up to
 * 5 s) instead of read after a fixed pause.
 */
async function caughtUpResultsFor(query, expected) {
  await input().fill(query);
  const until = Date.now() + 5000;
  let shown = await shownTitles();
  while (JSON.stringify(shown) !== JSON.stringify(expected) && Date.now() < until) {
    await page.waitForTimeout(50);
    shown = await shownTitles();
  }
  return shown;
}
const stateText = () => page.evaluate(() => document.querySelector('.velliq-search-state')?.getAttribute('data-state') ?? null);
const highlighted = () => page.evaluate(() => document.querySelector('.velliq-search-row[aria-selected="true"]')?.dataset.index ?? null);

async function openPalette() {
  if (
    !(await input()
      .isVisible()
      .catch(() => false))
  )
    await page.keyboard.press('Control+K');
  await input().waitFor();
  await page.waitForFunction(() => window.__velliqTest.searchStatus().ready);
}

before(async () => {
  build = await buildTestModeUi();
  server = await serveUi({ dir: build.dir });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  await page.goto(`${server.url}/notes`);
  await page.waitForFunction(() => window.__velliqTest !== undefined);
  await hook('setSession', 'user-1');
  await hook('setMasterKey', true);
  await page.waitForFunction(() => window.__velliqTest.state().isDbReady === true, null, { timeout: 30000 });
  for (const [name, text, type] of FIXTURE) ids[name] = await entries('create', text, type);
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.remove();
});

describe('search palette in Chromium', () => {
  it('ranks and matches as a user expects', async () => {
    await openPalette();
    const cases = [
      ['conjunctive prefixes: both terms must match', 'meet note', ['Meeting notes']],
      ['one prefix finds both entries', 'mee', ['Meet the team', 'Meeting notes']],
      ['a tag segment, the tagged entry above a body mention', 'alpha', ['Roadmap', 'Greek letters']],
      ['a title match above the same word in the body', 'harbour', ['Harbour', 'Diary']],
      ['five letters with one typo', 'gardn', ['Garden diary']],
      ['case and punctuation do not matter', 'TOMATOES, basil!', ['Garden diary']],
      ['an unknown word', 'zebra', []],
    ];
    for (const [name, query, expected] of cases) assert.deepEqual(await resultsFor(query), expected, name);
    assert.equal(await stateText(), 'No results.');
    await input().fill('');
    assert.equal(await stateText(), 'blank');
    assert.deepEqual(await resultsFor('   '), []);
  });

  it('shows each row with its icon, preview, badge and label', async () => {
    await openPalette();
    await resultsFor('garden');
    const row = page.getByRole('option', { name: 'Open Garden diary' });
    assert.equal(await row.locator('.velliq-search-badge').textContent(), 'Journal');
    await page.waitForFunction(() => document.querySelector('.velliq-search-row-preview')?.textContent !== '');
    assert.equal(await row.locator('.velliq-search-row-preview').textContent(), 'Tomatoes and basil on the balcony');
  });

  it('moves the highlight with the arrow keys, stopping at both ends, and opens with Enter', async () => {
    await openPalette();
    await resultsFor('mee');
    const steps = [
      ['ArrowDown', '1'],
      ['ArrowDown', '1'],
      ['ArrowUp', '0'],
      ['ArrowUp', '0'],
      ['ArrowDown', '1'],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      assert.equal(await highlighted(), expected, `after ${key}`);
    }
    // A new query starts on the first result again.
    await input().fill('meet');
    assert.equal(await highlighted(), '0');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.waitForFunction((id) => location.search === `?id=${id}`, ids.meeting);
    assert.equal(await address(), `/notes?id=${ids.meeting}`);
    assert.equal(await input().count(), 0);
  });

  it('opens a journal result in the journal; hover highlights and a click opens', async () => {
    await openPalette();
    assert.deepEqual((await resultsFor('diary')).sort(), ['Diary', 'Garden diary']);
    const other = page.locator('.velliq-search-row[aria-selected="false"]');
    const otherIndex = await other.getAttribute('data-index');
    await other.hover();
    assert.equal(await highlighted(), otherIndex);
    await page.getByRole('option', { name: 'Open Garden diary' }).click();
    await page.waitForFunction(() => location.pathname === '/journal');
    assert.equal(await address(), `/journal?id=${ids.garden}`);
  });

  it('Escape and the backdrop close it; Ctrl+K toggles it', async () => {
    await openPalette();
    await page.keyboard.press('Escape');
    assert.equal(await input().count(), 0);
    await openPalette();
    await page.getByRole('button', { name: 'Close search' }).click({ position: { x: 5, y: 5 } });
    assert.equal(await input().count(), 0);
    await page.keyboard.press('Control+K');
    await input().waitFor();
    await page.keyboard.press('Control+K');
    assert.equal(await input().count(), 0);
  });

  it('follows edits, trash and permanent deletion made after the build, also while open', async () => {
    await openPalette();
    assert.deepEqual(await resultsFor('tomatoes'), ['Garden diary']);
    // While the palette stays open the query runs again once the index has caught up.
    await entries('update', ids.garden, 'Garden diary\nCucumbers now');
    await page.waitForFunction(() => document.querySelector('.velliq-search-state')?.getAttribute('data-state') === 'No results.');
    assert.deepEqual(await caughtUpResultsFor('cucumbers', ['Garden diary']), ['Garden diary']);
    await entries('create', 'Lantern festival\nlights', 'note');
    assert.deepEqual(await caughtUpResultsFor('lantern', ['Lantern festival']), ['Lantern festival']);

    await entries('trash', ids.roadmap);
    await entries('deleteForever', ids.greek);
    await page.waitForFunction(() => window.__velliqTest.searchStatus().building === false);
    for (const query of ['alpha', 'roadmap', 'greek']) assert.deepEqual(await caughtUpResultsFor(query, []), [], query);
  });

  it('lock clears results and the index; the next opening builds it anew', async () => {
    await openPalette();
    assert.deepEqual(await resultsFor('meeting'), ['Meeting notes']);
    await hook('setMasterKey', false);
    await page.waitForFunction(() => document.querySelector('.velliq-search-state')?.textContent === 'Sign in to search.');
    assert.equal(await page.locator('.velliq-search-row').count(), 0);
    assert.deepEqual(await searchStatus(), {
      ready: false,
      building: false,
      indexed: 0,
      total: 0,
      revision: (await searchStatus()).revision,
    });
    await page.keyboard.press('Escape');

    await hook('setMasterKey', true);
    await page.waitForTimeout(100);
    assert.equal((await searchStatus()).ready, false, 'unlocking alone builds nothing');
    await openPalette();
    assert.deepEqual(await resultsFor('meeting'), ['Meeting notes']);
    await page.keyboard.press('Escape');
  });

  it('stays usable while building: "Indexing notes…", then partial results marked as such', async () => {
    await page.evaluate(async () => {
      for (let i = 0; i < 300; i++)
        await window.__velliqTest.searchEntries.create(`Bulk entry ${i}\nquartz ${i % 10 === 0 ? 'rare' : 'common'} words`, 'note');
    });
    await hook('setMasterKey', false);
    // Text typed while locked is searched as soon as the key is back and the build runs.
    await page.keyboard.press('Control+K');
    await input().fill('quartz');
    assert.equal(await page.locator('.velliq-search-state').textContent(), 'Sign in to search.');
    // Whether partial results were ever on screen together with their mark.
    await page.evaluate(() => {
      window.sawPartial = false;
      window.sawIndexing = false;
      window.partialLog = [];
      new MutationObserver(() => {
        const rows = document.querySelectorAll('.velliq-search-row').length;
        const mark = document.querySelector('.velliq-search-partial');
        const state = document.querySelector('.velliq-search-state')?.textContent ?? '-';
        const s = window.__velliqTest.searchStatus();
        window.partialLog.push(`${state}|${rows}|${!!mark}|${s.indexed}/${s.total}|${s.building}`);
        if (state === 'Indexing notes…') window.sawIndexing = true;
        if (mark && rows > 0) window.sawPartial = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 40 });
    try {
      await hook('setMasterKey', true);
      await page.waitForFunction(() => window.sawPartial || window.__velliqTest.searchStatus().ready, null, { timeout: 120000 });
    } finally {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    }
    assert.equal(await page.evaluate(() => window.sawIndexing), true, '"Indexing notes…" was never shown');
    await page.waitForFunction(() => window.__velliqTest.searchStatus().ready, null, { timeout: 120000 });
    assert.equal(
      await page.evaluate(() => window.sawPartial),
      true,
      `partial results were never shown while building: ${await page.evaluate(() => window.partialLog.slice(-12).join(' ; '))}`,
    );
    await page.waitForFunction(() => !document.querySelector('.velliq-search-partial'));
    assert.equal(await page.locator('.velliq-search-row').count(), 30);
    await page.keyboard.press('Escape');
  });

  it('the "More" sheet: Search opens the palette, Trash and Settings navigate, the backdrop closes', async () => {
    const sheet = () => page.getByRole('dialog', { name: 'More' });
    const openSheet = async () => {
      await page.evaluate(() => window.__velliqTest.openOthersSheet());
      await sheet().waitFor();
    };
    await openSheet();
    await page.getByRole('dialog', { name: 'More' }).getByRole('button', { name: 'Search', exact: true }).click();
    assert.equal(await sheet().count(), 0);
    // Escape on the input itself (a key pressed before the palette took the
    // focus would go elsewhere), and the palette gone before the sheet opens again.
    await input().press('Escape');
    await input().waitFor({ state: 'hidden' });
    for (const [row, path] of [
      ['Trash', '/trash'],
      ['Settings', '/settings'],
    ]) {
      await openSheet();
      await page.getByRole('dialog', { name: 'More' }).getByRole('button', { name: row, exact: true }).click();
      await page.waitForFunction((p) => location.pathname === p, path);
      assert.equal(await sheet().count(), 0);
    }
    await openSheet();
    await page.getByRole('button', { name: 'Close more menu' }).click({ position: { x: 5, y: 5 } });
    assert.equal(await sheet().count(), 0);
    await hook('navigate', '/others');
    await page.waitForFunction(() => location.pathname === '/notes');
  });

  it('nothing of the index reaches web storage, IndexedDB, OPFS or the database', async () => {
    const MARKER = 'xylophonist';
    await entries('create', `Music lesson\nThe ${MARKER} played scales`, 'note');
    await openPalette();
    assert.deepEqual(await resultsFor(MARKER), ['Music lesson']);
    await page.keyboard.press('Escape');
    // Leave for a page that opens no database, so the worker lets go of its files.
    await page.goto(`${server.url}/legal/terms`);
    const found = await page.evaluate(async (marker) => {
      const hits = [];
      const decoder = new TextDecoder('latin1');
      const check = (where, text) => text.toLowerCase().includes(marker) && hits.push(where);
      for (const [name, storage] of [
        ['localStorage', localStorage],
        ['sessionStorage', sessionStorage],
      ]) {
        for (let i = 0; i < storage.length; i++) check(`${name}:${storage.key(i)}`, `${storage.key(i)}=${storage.getItem(storage.key(i))}`);
      }
      const asText = (value) =>
        JSON.stringify(value, (_k, v) =>
          ArrayBuffer.isView(v) ? decoder.decode(v) : v instanceof ArrayBuffer ? decoder.decode(new Uint8Array(v)) : v,
        );
      const databases = await indexedDB.databases();
      for (const { name } of databases) {
        const db = await new Promise((resolve, reject) => {
          const request = indexedDB.open(name);
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        for (const storeName of db.objectStoreNames) {
          const values = await new Promise((resolve) => {
            const request = db.transaction(storeName).objectStore(storeName).getAll();
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => resolve([]);
          });
          check(`indexedDB:${name}/${storeName}`, asText(values));
        }
        db.close();
      }
      let files = 0;
      async function walk(dir, path) {
        for await (const [name, handle] of dir.entries()) {
          if (handle.kind === 'directory') await walk(handle, `${path}/${name}`);
          else {
            files++;
            check(`opfs:${path}/${name}`, decoder.decode(new Uint8Array(await (await handle.getFile()).arrayBuffer())));
          }
        }
      }
      await walk(await navigator.storage.getDirectory(), '');
      return { hits, files, databases: databases.length };
    }, MARKER);
    assert.deepEqual(found.hits, []);
    // The database lives in OPFS: the scan must have read its files.
    assert.ok(found.files > 0, 'no OPFS file was read');
  });
});
