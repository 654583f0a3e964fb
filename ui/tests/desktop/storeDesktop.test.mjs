// The local database inside the desktop program: the store module shipped in
// the program opens "velliq.db" through the host's SQL bridge, in
// write-ahead-logging mode, migrated to the current schema, and keeps it
// across a restart of the program.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';

// Finds the store's database module among the program's own bundled chunks
// (names are hashed) by following imports from the page's entry script, and
// keeps it on window.__storeModule. Runs inside the page.
const LOAD_STORE_MODULE = `
  const done = arguments[arguments.length - 1];
  (async () => {
    const entry = document.querySelector('script[type=module][src]').src;
    const seen = new Set();
    const queue = [entry];
    while (queue.length && seen.size < 200) {
      const url = queue.shift();
      if (seen.has(url)) continue;
      seen.add(url);
      const text = await (await fetch(url)).text();
      if (/\\bas getDb\\b/.test(text) && /\\bas resetDbState\\b/.test(text)) {
        window.__storeModule = await import(url);
        return url;
      }
      // Chunks name each other as "./x.js" in imports and "assets/x.js" in preload lists.
      for (const m of text.matchAll(/["'](\\.{1,2}\\/[\\w.-]+\\.js)["']/g)) queue.push(new URL(m[1], url).href);
      for (const m of text.matchAll(/["']\\/?(assets\\/[\\w.-]+\\.js)["']/g)) queue.push(new URL('/' + m[1], location.origin).href);
    }
    throw new Error('store module not found among ' + seen.size + ' chunks');
  })().then((url) => done({ ok: true, url }), (e) => done({ ok: false, failure: String(e && e.message || e) }));`;

/** Runs `body` (an async function source taking the store module) in the page. */
function inStore(desktop, body, ...args) {
  return desktop.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (${body})(window.__storeModule, ...args).then((value) => done({ ok: true, value }), (e) => done({ ok: false, failure: String(e && e.message || e) }));`,
    ...args,
  );
}

async function loadStore(desktop) {
  await desktop.open('/');
  const loaded = await desktop.executeAsync(LOAD_STORE_MODULE);
  assert.equal(loaded.ok, true, loaded.failure);
}

describe('desktop database through the SQL bridge', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  });
  after(async () => {
    await desktop?.stop();
  });

  it('opens velliq.db in the per-user folder with write-ahead logging, at the current schema', async () => {
    await loadStore(desktop);
    assert.equal(await desktop.execute('return window.__VELLIQ_HOST__ !== undefined'), true);
    const opened = await inStore(
      desktop,
      `async (store) => {
        const db = await store.getDb();
        return {
          journal: await db.getFirstAsync('PRAGMA journal_mode'),
          version: await db.getFirstAsync("SELECT value FROM _meta WHERE key = 'schema_version'"),
          tables: (await db.getAllAsync("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")).map((r) => r.name),
        };
      }`,
    );
    assert.equal(opened.ok, true, opened.failure);
    assert.deepEqual(opened.value, {
      journal: { journal_mode: 'wal' },
      version: { value: '11' },
      tables: ['_meta', 'app_settings', 'entries', 'entry_tags', 'pending_deletions', 'tag_order'],
    });
    assert.ok(fs.existsSync(path.join(desktop.dirs.appConfig, 'velliq.db')));
    assert.ok(fs.existsSync(path.join(desktop.dirs.appConfig, 'velliq.db-wal')));
  });

  it('keeps BEGIN … ROLLBACK sent as separate commands on one connection, and keeps rows across a restart', async () => {
    await loadStore(desktop);
    const written = await inStore(
      desktop,
      `async (store) => {
        const db = await store.getDb();
        const insert = "INSERT INTO entries (id, date, encrypted_blob, nonce, created_at, updated_at) VALUES (?, NULL, 'b', 'n', 't', 't')";
        await db.runAsync(insert, 'kept');
        await db.execAsync('BEGIN;');
        await db.runAsync(insert, ['rolled-back']);
        await db.execAsync('ROLLBACK;');
        return (await db.getAllAsync('SELECT id FROM entries ORDER BY id')).map((r) => r.id);
      }`,
    );
    assert.equal(written.ok, true, written.failure);
    assert.deepEqual(written.value, ['kept']);

    await desktop.restart();
    await loadStore(desktop);
    const reread = await inStore(
      desktop,
      `async (store) => (await (await store.getDb()).getAllAsync('SELECT id FROM entries')).map((r) => r.id)`,
    );
    assert.deepEqual(reread, { ok: true, value: ['kept'] });
  });

  it("refuses ATTACH and VACUUM INTO from the page with SQLite's text, creating no file", async () => {
    await loadStore(desktop);
    const opened = await inStore(desktop, `async (store) => { await store.getDb(); return true; }`);
    assert.equal(opened.ok, true, opened.failure);
    const outside = path.join(desktop.dirs.root, 'copied-out.db');
    for (const [query, error] of [
      [`ATTACH '${outside}' AS other`, 'not authorized'],
      [`ATTACH 'file:${outside}?mode=rwc' AS other`, 'not authorized'],
      [`VACUUM INTO '${outside}'`, 'authorization denied'],
    ]) {
      for (const command of ['plugin:sql|execute', 'plugin:sql|select']) {
        const answer = await desktop.invoke(command, { db: 'sqlite:velliq.db', query, values: [] });
        assert.deepEqual(answer, { ok: false, error }, `${command}: ${query}`);
      }
    }
    assert.equal(fs.existsSync(outside), false);
    assert.deepEqual(await desktop.invoke('plugin:sql|select', { db: 'sqlite:velliq.db', query: 'PRAGMA synchronous', values: [] }), {
      ok: true,
      value: [{ synchronous: 1 }],
    });
  });
  it('returns every kind of value through the bridge exactly as it was bound', async () => {
    // Answers cross from the host as JSON text; characters JSON escapes or
    // that JavaScript treats specially must come back unchanged.
    const values = [
      '',
      'plain',
      'nul \u0000 inside',
      'line\u2028and paragraph\u2029separators',
      'quotes " and backslash \\ and \n newline',
      'astral 🙂 and é and 中文',
      '</script><!--',
      'x'.repeat(1 << 20),
      0,
      -1,
      9007199254740991,
      1.5,
      null,
    ];
    const answered = await inStore(
      desktop,
      `async (store, values) => {
        const db = await store.getDb();
        const out = [];
        for (const value of values) out.push((await db.getFirstAsync('SELECT ? AS v', [value])).v);
        return out;
      }`,
      values,
    );
    assert.equal(answered.ok, true, answered.failure);
    assert.deepEqual(answered.value, values);
  });
});
