// What reading a large entry's row costs the open in Chromium's database
// worker, in the app page with the editor bench's entries (10,000 and one
// 1 MB entry): the row read whole and its sealed text compared in the page
// (what an open does when the list already opened the entry), against the
// way before it (the held 1.3 MB sealed text handed to the database to compare
// there, only the other columns coming back), with same-run references: the
// row without its sealed text, and binding the held text alone. Medians of
// alternated rounds. Not part of `make bench`; run by hand:
//   node ui/bench/editorOpenRowRead.mjs      (BENCH_ENTRIES, BENCH_ROUNDS)
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { bundleEditorPage } from './editorBundle.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 9);
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-row-read-'));
try {
  const { bigEntryText, SMALL_TEXT } = await import(
    pathToFileURL((await bundleEditorPage(work, 'editorBenchShared.ts', 'shared', 'es')).file).href
  );
  const { startEntryBrowser, openSignedInTab } = await import('../tests/browser/entryPage.mjs');
  const { seedEditorEntries } = await import('./editorSeed.mjs');
  const env = await startEntryBrowser();
  try {
    const page = await openSignedInTab(env, { width: 1280, height: 860 });
    const { big } = await seedEditorEntries(page, { count, smallText: SMALL_TEXT, bigText: bigEntryText() });
    await page.waitForTimeout(3000);
    const medians = await page.evaluate(
      async ([id, n]) => {
        const q = (method, text, values) => window.__velliqTest.entries.sql(method, text, values);
        const held = await q('getFirstAsync', 'SELECT encrypted_blob, nonce FROM entries WHERE id = ?', [id]);
        const others =
          'id, date, entry_type, nonce, created_at, updated_at, sync_status, deleted_at, icon, base_updated_at, ' +
          'conflict_remote_blob, conflict_remote_nonce, conflict_remote_updated_at, tags_indexed_at, pinned_at';
        const ways = {
          'row read, compared in the page (now)': async () => {
            const row = await q('getFirstAsync', 'SELECT * FROM entries WHERE id = ?', [id]);
            if (row.encrypted_blob !== held.encrypted_blob || row.nonce !== held.nonce) throw new Error('the row changed');
          },
          'held text compared in the database (before)': () =>
            q('getFirstAsync', `SELECT ${others}, (encrypted_blob = ? AND nonce = ?) AS same FROM entries WHERE id = ?`, [
              held.encrypted_blob,
              held.nonce,
              id,
            ]),
          'ref: the row without its sealed text': () => q('getFirstAsync', `SELECT ${others} FROM entries WHERE id = ?`, [id]),
          'ref: binding the held text alone': () => q('getFirstAsync', 'SELECT length(?) AS n', [held.encrypted_blob]),
        };
        const times = {};
        for (let round = 0; round < n; round++) {
          for (const [name, way] of Object.entries(ways)) {
            const started = performance.now();
            await way();
            (times[name] ??= []).push(performance.now() - started);
          }
        }
        const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
        return Object.fromEntries(Object.entries(times).map(([name, v]) => [name, Math.round(median(v) * 10) / 10]));
      },
      [big, rounds],
    );
    console.log(`reading the 1 MB entry's row at ${count} entries (median ms of ${rounds} alternated rounds)`);
    console.table(medians);
    console.log(`load average: ${fs.readFileSync('/proc/loadavg', 'utf8').trim()}`);
  } finally {
    await env.stop();
  }
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}
