// The local database in real Chromium: the worker on the origin-private file
// system (the SAH pool, whether or not the page is cross-origin isolated),
// persistence across reloads, the single-tab lock, taking over a database an
// earlier build kept as a plain file, and moving a database that cannot be
// opened aside instead of deleting it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './harness.mjs';
import { buildStoreProbe, openProbeTab, serveDir } from './storeProbe.mjs';

const MULTI_TAB_ERROR = 'Velliq is already open in another tab. Please close the other tab and try again.';
const ENGINES = [
  { name: 'SAH pool (not isolated)', isolated: false, storage: '.opfs-sahpool' },
  { name: 'SAH pool (cross-origin isolated)', isolated: true, storage: '.opfs-sahpool' },
];
const INSERT_ENTRY =
  "INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES (?, NULL, 'blob', 'nonce', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')";

let probe;
before(async () => {
  probe = await buildStoreProbe();
});
after(async () => {
  await probe?.remove();
});

/** A fresh browser profile and a server for one test; `done` stops both. */
async function session(isolated) {
  const server = await serveDir(probe.dir, { isolated });
  const browser = await launchBrowser();
  return {
    url: server.url,
    context: browser.context,
    done: async () => {
      await browser.close();
      await server.close();
    },
  };
}

const ids = (page) =>
  page.evaluate(() => window.store.sql('getAllAsync', 'SELECT id FROM entries ORDER BY id')).then((rows) => rows.map((r) => r.id));

for (const engine of ENGINES) {
  describe(`browser database on ${engine.name}`, () => {
    it("is created at the current version, keeps its rows across a reload, and lives in its engine's storage", async () => {
      const s = await session(engine.isolated);
      try {
        const page = await openProbeTab(s.context, s.url);
        assert.equal(await page.evaluate(() => window.store.isolated), engine.isolated);
        assert.equal((await page.evaluate(() => window.store.open())).ok, true);
        const inserted = await page.evaluate((sql) => window.store.sql('runAsync', sql, ['kept']), INSERT_ENTRY);
        assert.deepEqual(inserted, { changes: 1, lastInsertRowId: 1 });

        await page.reload();
        await page.waitForFunction(() => window.storeReady === true);
        assert.deepEqual(await ids(page), ['kept']);
        assert.deepEqual(
          await page.evaluate(() => window.store.sql('getFirstAsync', "SELECT value FROM _meta WHERE key = 'schema_version'")),
          { value: '11' },
        );
        assert.ok((await page.evaluate(() => window.store.opfsNames())).includes(engine.storage));
        // Commits append to a write-ahead log: the tab alone uses the file.
        const pragma = (name) => page.evaluate((sql) => window.store.sql('getFirstAsync', sql), `PRAGMA ${name}`);
        assert.deepEqual(
          [await pragma('journal_mode'), await pragma('locking_mode'), await pragma('synchronous')],
          [{ journal_mode: 'wal' }, { locking_mode: 'exclusive' }, { synchronous: 1 }],
        );
      } finally {
        await s.done();
      }
    });

    it('hands texts over as bytes exactly, page after page, reusing only memory the page has handed back', async () => {
      const s = await session(engine.isolated);
      try {
        const page = await openProbeTab(s.context, s.url);
        assert.equal((await page.evaluate(() => window.store.open())).ok, true);
        // Long sealed-looking texts, texts beyond ASCII and a missing one, with short columns beside them.
        const rows = Array.from({ length: 90 }, (_, n) => [
          `entry-${String(n).padStart(3, '0')}`,
          n % 30 === 4 ? null : n % 7 === 0 ? `été ${n} 🌲`.repeat(200) : `${n}`.repeat(2000 + n),
          n % 5 === 0 ? 'ÄÖ' : `nonce-${n}`,
        ]);
        for (const row of rows)
          await page.evaluate(
            (values) =>
              window.store.sql(
                'runAsync',
                "INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES (?, NULL, ?, ?, 't', 't')",
                values,
              ),
            row.map((value) => value ?? 'none'),
          );
        const sql = "SELECT id, NULLIF(encrypted_blob, 'none') AS encrypted_blob, nonce FROM entries WHERE id >= ? AND id < ? ORDER BY id";
        const bounds = [
          ['entry-000', 'entry-030'],
          ['entry-030', 'entry-060'],
          ['entry-060', 'entry-090'],
          ['entry-000', 'entry-090'],
        ];
        const { results, handedBackReadEmpty } = await page.evaluate(
          ([rounds]) => window.store.readBytesInRounds(rounds, ['encrypted_blob']),
          [bounds.map((values) => ({ sql, values }))],
        );
        const expected = rows.map(([id, blob, nonce]) => ({ id, encrypted_blob: blob, nonce }));
        assert.deepEqual(results, [expected.slice(0, 30), expected.slice(30, 60), expected.slice(60, 90), expected]);
        assert.equal(handedBackReadEmpty, true);
      } finally {
        await s.done();
      }
    });

    it('lets a second tab fail after 2.5 s with the single-tab message while the first goes on, until the first closes', async () => {
      const s = await session(engine.isolated);
      try {
        const first = await openProbeTab(s.context, s.url);
        assert.equal((await first.evaluate(() => window.store.open())).ok, true);
        await first.evaluate((sql) => window.store.sql('runAsync', sql, ['from-first']), INSERT_ENTRY);

        const second = await openProbeTab(s.context, s.url);
        const refused = await second.evaluate(() => window.store.open());
        assert.equal(refused.ok, false);
        assert.equal(refused.message, MULTI_TAB_ERROR);
        assert.ok(refused.ms >= 2400, `gave up after ${refused.ms} ms`);

        // The first tab is untouched: it still reads and writes.
        await first.evaluate((sql) => window.store.sql('runAsync', sql, ['after-refusal']), INSERT_ENTRY);
        assert.deepEqual(await ids(first), ['after-refusal', 'from-first']);

        await first.close();
        const retried = await second.evaluate(() => window.store.open());
        assert.equal(retried.ok, true, retried.message);
        assert.deepEqual(await ids(second), ['after-refusal', 'from-first']);
      } finally {
        await s.done();
      }
    });

    it('moves a database that fails to open aside under a dated name, keeps its bytes, and opens a fresh one', async () => {
      const s = await session(engine.isolated);
      try {
        const page = await openProbeTab(s.context, s.url);
        // An oldest-shape database whose rows cannot be carried over (a NULL date).
        await page.evaluate(() =>
          window.store.rawExec(
            "CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT, content TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');\n" +
              "INSERT INTO entries VALUES ('old', NULL, 'SENTINEL-unsynced-words', 't', 't', 'dirty');",
          ),
        );
        const opened = await page.evaluate(() => window.store.open());
        assert.equal(opened.ok, true, opened.message);
        assert.deepEqual(await ids(page), []);

        const kept = (await page.evaluate(() => window.store.opfsNames())).filter((n) =>
          /^velliq-failed-\d{4}-\d\d-\d\dT[\d-]+Z\.db$/.test(n),
        );
        assert.equal(kept.length, 1, 'one dated copy of the failed database');
        const bytes = await page.evaluate((name) => window.store.opfsText(name), kept[0]);
        assert.ok(bytes.startsWith('SQLite format 3\0'));
        assert.ok(bytes.includes('SENTINEL-unsynced-words'), 'the unsynced text is still in the kept file');
        assert.ok(page.consoleLines.some((l) => l.startsWith('SQLite open failed, moving the database aside and retrying:')));
        assert.ok(page.consoleLines.some((l) => l.includes(`kept as ${kept[0]}`)));
      } finally {
        await s.done();
      }
    });
  });
}

describe('a database an earlier build kept as a plain OPFS file', () => {
  it('moves into the SAH pool with its rows, and the plain file is kept aside, not adopted twice', async () => {
    const s = await session(true);
    try {
      const page = await openProbeTab(s.context, s.url);
      await page.evaluate(() =>
        window.store.plantPlainDatabase(
          "CREATE TABLE entries (id TEXT PRIMARY KEY, date TEXT, entry_type TEXT NOT NULL DEFAULT 'journal', encrypted_blob TEXT NOT NULL, nonce TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sync_status TEXT DEFAULT 'dirty');\n" +
            "INSERT INTO entries (id, encrypted_blob, nonce, created_at, updated_at) VALUES ('from-plain-file', 'b', 'n', 't', 't');",
        ),
      );
      const opened = await page.evaluate(() => window.store.open());
      assert.equal(opened.ok, true, opened.message);
      assert.deepEqual(await ids(page), ['from-plain-file']);
      const names = await page.evaluate(() => window.store.opfsNames());
      assert.ok(!names.includes('velliq.db'), names.join(', '));
      assert.equal(names.filter((n) => /^velliq-adopted-[\dT-]+Z\.db$/.test(n)).length, 1, names.join(', '));

      await page.evaluate((sql) => window.store.sql('runAsync', sql, ['written-later']), INSERT_ENTRY);
      await page.reload();
      await page.waitForFunction(() => window.storeReady === true);
      assert.deepEqual(await ids(page), ['from-plain-file', 'written-later']);
    } finally {
      await s.done();
    }
  });
});

describe('resetDbState in a browser', () => {
  it('hands the database to another tab at once, and the first tab is then the one refused', async () => {
    const s = await session(false);
    try {
      const first = await openProbeTab(s.context, s.url);
      await first.evaluate(() => window.store.open());
      await first.evaluate((sql) => window.store.sql('runAsync', sql, ['before-reset']), INSERT_ENTRY);
      await first.evaluate(() => window.store.reset());

      const second = await openProbeTab(s.context, s.url);
      const taken = await second.evaluate(() => window.store.open());
      assert.equal(taken.ok, true, taken.message);
      assert.deepEqual(await ids(second), ['before-reset']);

      const refused = await first.evaluate(() => window.store.open());
      assert.equal(refused.message, MULTI_TAB_ERROR);
    } finally {
      await s.done();
    }
  });
});
