// Helpers for import tests: fixture folders packed as archives, and the
// entries an import left in the test database, read back in a stable order.
import fs from 'node:fs';
import path from 'node:path';
import { zipSync } from 'fflate';
import { getAllEntries, getTagsByEntry, readEntryContent } from '../../store/entries';
import type { EntryRow } from '../../store/entries/entryRow';

export const FIXTURES = path.join(path.dirname(new URL(import.meta.url).pathname), 'fixtures');

function walk(dir: string, prefix = ''): [string, Uint8Array][] {
  return fs
    .readdirSync(dir, { withFileTypes: true })
    .sort((a, b) => (a.name < b.name ? -1 : 1))
    .flatMap((d) =>
      d.isDirectory()
        ? walk(path.join(dir, d.name), `${prefix}${d.name}/`)
        : [[`${prefix}${d.name}`, fs.readFileSync(path.join(dir, d.name))] as [string, Uint8Array]],
    );
}

/** The fixture folder as a ZIP, member names optionally in decomposed form (as macOS writes them). */
export function zipFixture(name: string, options: { nfd?: boolean; extra?: Record<string, Uint8Array> } = {}): Uint8Array {
  const files: Record<string, Uint8Array> = {};
  for (const [p, data] of walk(path.join(FIXTURES, name))) files[options.nfd ? p.normalize('NFD') : p] = data;
  return zipSync({ ...files, ...options.extra });
}

/** What an imported entry looks like to a user. */
export interface EntryView {
  type: string;
  date: string | null;
  text: string;
  tags: string[];
}

function openOrNull(row: EntryRow, key: Uint8Array): string | null {
  try {
    return readEntryContent(row, key);
  } catch {
    return null;
  }
}

/** Every live entry that opens with the key, with its text and indexed tags, ordered by text. */
export async function readBackEntries(key: Uint8Array): Promise<(EntryView & { row: EntryRow })[]> {
  const rows = await getAllEntries();
  const tags = await getTagsByEntry(rows.map((r) => r.id));
  return (
    rows
      .flatMap((row) => {
        const text = openOrNull(row, key);
        return text === null ? [] : [{ row, type: row.entry_type, date: row.date, text, tags: tags.get(row.id) ?? [] }];
      })
      // By text, entries of equal text by creation time: the rows come in no particular order.
      .sort((a, b) => (a.text === b.text ? a.row.created_at.localeCompare(b.row.created_at) : a.text < b.text ? -1 : 1))
  );
}
