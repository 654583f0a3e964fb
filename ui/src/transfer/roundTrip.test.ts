import { afterEach, describe, expect, it } from 'vitest';
import { strFromU8, unzipSync } from 'fflate';
import type { MemoryConnection } from '../store/testing/memoryConnection';
import {
  closeRepositoryDatabase,
  insertEntry,
  openRepositoryDatabase,
  OTHER_KEY,
  TEST_KEY,
} from '../store/entries/testing/repositoryDatabase';
import { buildExportZip } from './exportArchive';
import { buildPreflightSummary, prepareImport } from './prepareImport';
import { runImport } from './runImport';
import { readBackEntries } from './testing/archives';

const FRESH_KEY = new Uint8Array(32).fill(42);
let db: MemoryConnection | null = null;
afterEach(() => {
  if (db) closeRepositoryDatabase(db);
  db = null;
});

const uuid = (n: number, prefix = '0000000') => `${prefix}${n}-1111-4222-8333-${String(n).padStart(12, '0')}`;

async function fillAccount() {
  db = await openRepositoryDatabase();
  await insertEntry(db, {
    id: uuid(1),
    text: '# My Trip: Day 1/2\n\nFerry at noon #travel #work/meetings\n',
    icon: 'plane',
    pinned_at: '2026-02-01T08:00:00.000Z',
    created_at: '2025-12-24T10:00:00.000Z',
    updated_at: '2026-01-02T10:00:00.000Z',
    tags: ['travel', 'work/meetings'],
  });
  await insertEntry(db, {
    id: uuid(2),
    entry_type: 'journal',
    date: '2026-03-04T23:30:00.000Z',
    text: '# Évening café\n\nWrote by the window.\n\n\n',
    created_at: '2026-03-04T23:31:00.000Z',
  });
  await insertEntry(db, {
    id: uuid(3),
    entry_type: 'journal',
    date: null,
    text: 'no heading, no date\n',
    created_at: '2026-01-05T00:00:00.000Z',
  });
  await insertEntry(db, { id: 'abcdef12-0000-4000-8000-000000000001', text: '# Same\n', created_at: '2026-01-06T00:00:00.000Z' });
  await insertEntry(db, { id: 'abcdef12-0000-4000-8000-000000000002', text: '# Same\n', created_at: '2026-01-07T00:00:00.000Z' });
  await insertEntry(db, { id: uuid(6), text: '# In the trash\n', deleted_at: '2026-01-08T00:00:00.000Z' });
  await insertEntry(db, { id: uuid(7), text: '# Other key\n', key: OTHER_KEY });
}

function view(entries: Awaited<ReturnType<typeof readBackEntries>>) {
  return entries.map(({ row, text, tags }) => ({
    text,
    tags,
    type: row.entry_type,
    date: row.date,
    created_at: row.created_at,
    icon: row.icon,
    pinned_at: row.pinned_at,
  }));
}

describe('export, then import into a fresh account', () => {
  it('restores every entry field by field, and a second import of the same archive adds nothing', async () => {
    await fillAccount();
    const before = view(await readBackEntries(TEST_KEY));
    const { bytes, manifest } = await buildExportZip(TEST_KEY);

    const names = Object.keys(unzipSync(bytes));
    expect(manifest.count).toBe(5);
    expect(names).toEqual([...manifest.files, 'velliq-export.json']);
    expect(manifest.files).toEqual(
      expect.arrayContaining([
        'journal/2026/03/2026-03-04-00000002.md',
        'notes/00000001-my-trip-day-1-2.md',
        'notes/abcdef12-same.md',
        'notes/abcdef12-same-2.md',
      ]),
    );
    closeRepositoryDatabase(db!);
    db = await openRepositoryDatabase();

    const prepared = await prepareImport({ bytes });
    expect(buildPreflightSummary(prepared)).toMatchObject({
      total: 5,
      fileCount: 5,
      dailyMatches: 0,
      hasManifest: true,
      skips: [{ reason: 'manifest_skipped', count: 1 }],
    });
    const first = await runImport(prepared, { masterKey: FRESH_KEY, dailyChoice: 'journal' });
    expect(first).toMatchObject({ imported: 5, cancelled: false });

    const restored = await readBackEntries(FRESH_KEY);
    // The archive keeps text up to its trailing white space, and one line feed after it.
    const expected = before.map((e) => ({ ...e, text: `${e.text.replace(/\s+$/, '')}\n` }));
    expect(view(restored)).toEqual(expected);
    for (const { row } of restored) {
      expect(row.id).not.toMatch(/^(0000000|abcdef12)/);
      expect(row).toMatchObject({ sync_status: 'dirty', base_updated_at: null, deleted_at: null });
      expect(row.tags_indexed_at).toBe(row.updated_at);
    }

    const again = await runImport(await prepareImport({ bytes }), { masterKey: FRESH_KEY, dailyChoice: 'journal' });
    expect(again).toMatchObject({
      imported: 0,
      skipsByReason: [
        { reason: 'manifest_skipped', count: 1 },
        { reason: 'already_imported', count: 5 },
      ],
    });
    expect(await readBackEntries(FRESH_KEY)).toHaveLength(5);
  });

  it('into the account it came from: entries still there under their ids are not duplicated', async () => {
    await fillAccount();
    const { bytes } = await buildExportZip(TEST_KEY);
    const result = await runImport(await prepareImport({ bytes }), { masterKey: TEST_KEY, dailyChoice: 'journal' });
    expect(result.imported).toBe(0);
    expect(result.skipsByReason).toContainEqual({ reason: 'already_imported', count: 5 });
  });

  it('writes each entry file with its front matter, text trimmed to one final line feed', async () => {
    await fillAccount();
    const { bytes } = await buildExportZip(TEST_KEY);
    const files = unzipSync(bytes);
    expect(strFromU8(files['notes/00000001-my-trip-day-1-2.md'])).toBe(
      [
        '---',
        `velliq_id: ${uuid(1)}`,
        'velliq_type: note',
        'velliq_created_at: 2025-12-24T10:00:00.000Z',
        'velliq_updated_at: 2026-01-02T10:00:00.000Z',
        'velliq_icon: plane',
        'velliq_pinned_at: 2026-02-01T08:00:00.000Z',
        'velliq_tags: [travel, work/meetings]',
        '---',
        '',
        '# My Trip: Day 1/2',
        '',
        'Ferry at noon #travel #work/meetings',
        '',
      ].join('\n'),
    );
    expect(strFromU8(files['journal/2026/03/2026-03-04-00000002.md']).endsWith('Wrote by the window.\n')).toBe(true);
    expect(JSON.parse(strFromU8(files['velliq-export.json']))).toMatchObject({
      format: 'velliq-export',
      version: 1,
      app_version: '1.2.1',
      count: 5,
    });
    expect(strFromU8(files['velliq-export.json'])).toMatch(/^\{\n {2}"format": "velliq-export",\n {2}"version": 1,\n {2}"exported_at": /);
  });
});
