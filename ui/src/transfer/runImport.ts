import { findExistingEntryIds, insertImportedEntry } from '../store/entries/importedEntries';
import { extractTags } from '../store/tags/tagSyntax';
import { pathToTag } from '../store/tags/foreignNames';
import { restoredIdsUnder } from './importedIds';
import type { ImportResult, ParsedEntry, PreparedImport, SkipGroup, SkipReason } from './importTypes';
import { recordSkip } from './prepareImport';
import { parentDir } from './textTools';

/** How files named like daily notes are imported. */
export type DailyChoice = 'journal' | 'notes';

export interface RunImportOptions {
  masterKey: Uint8Array;
  dailyChoice: DailyChoice;
  signal?: AbortSignal;
  onProgress?: (progress: { done: number; total: number }) => void;
}

function unique(values: readonly (string | null)[]): string[] {
  return [...new Set(values.filter((v): v is string => v !== null && v !== ''))];
}

/** The entry's text: the body without trailing white space, a line of the tags it does not already carry, a line feed. */
export function importedText(body: string, tags: readonly string[]): string {
  const text = body.replace(/[ \t\r\n]+$/, '');
  const written = new Set(extractTags(text));
  const missing = tags.filter((t) => !written.has(t));
  return missing.length > 0 ? `${text}\n\n${missing.map((t) => `#${t}`).join(' ')}\n` : `${text}\n`;
}

async function restoredIds(
  prepared: PreparedImport,
  masterKey: Uint8Array,
): Promise<{ idOf: Map<ParsedEntry, string>; present: Set<string> }> {
  const idOf = new Map<ParsedEntry, string>();
  const sourceIds: string[] = [];
  const restoredEntryId = await restoredIdsUnder(masterKey);
  for (const file of prepared.files) {
    for (const entry of file.entries) {
      if (!entry.restore?.sourceId) continue;
      idOf.set(entry, await restoredEntryId(entry.restore.sourceId));
      sourceIds.push(entry.restore.sourceId);
    }
  }
  const present = await findExistingEntryIds([...sourceIds, ...idOf.values()]);
  return { idOf, present };
}

/**
 * Creates the prepared entries one at a time, each sealed and written with
 * its tags in one transaction. Cancellation is checked before every member
 * and every entry; what was written stays. Entries of this program's own
 * archive that this account already holds (under their original id or from
 * an earlier import of the same archive) are skipped as "already_imported",
 * never written twice. A failed write skips that entry as "parse_error".
 */
export async function runImport(prepared: PreparedImport, options: RunImportOptions): Promise<ImportResult> {
  const { masterKey, dailyChoice, signal, onProgress } = options;
  const skips: SkipGroup[] = prepared.skips.map((g) => ({ reason: g.reason, paths: [...g.paths] }));
  const hasManifest = prepared.manifest !== null;
  const { idOf, present } = await restoredIds(prepared, masterKey);
  let imported = 0;
  let cancelled = false;

  outer: for (const file of prepared.files) {
    if (signal?.aborted) {
      cancelled = true;
      break;
    }
    const folderTag = hasManifest ? null : pathToTag(parentDir(file.path));
    const dailyDate = hasManifest ? undefined : prepared.dailyDateOf[file.path];
    for (const entry of file.entries) {
      if (signal?.aborted) {
        cancelled = true;
        break outer;
      }
      let { type, date } = entry;
      if (dailyDate && dailyChoice === 'journal' && file.entries.length === 1 && type === 'note') {
        type = 'journal';
        date = dailyDate;
      }
      const tags = unique([...entry.tags, folderTag]);
      const text = importedText(entry.body, tags);
      if (text.trim() === '') {
        recordSkip(skips, 'empty_after_parse', file.path);
        continue;
      }
      const restore = entry.restore;
      const restoredId = idOf.get(entry);
      if (restore && restoredId && (present.has(restore.sourceId) || present.has(restoredId))) {
        recordSkip(skips, 'already_imported', file.path);
        continue;
      }
      try {
        await insertImportedEntry(
          {
            id: restoredId ?? crypto.randomUUID(),
            date,
            entryType: type,
            text,
            tags: unique([...tags, ...extractTags(text)]),
            createdAt: restore?.createdAt ?? null,
            icon: restore?.icon ?? null,
            pinnedAt: restore?.pinnedAt ?? null,
          },
          masterKey,
        );
        if (restoredId) present.add(restoredId);
      } catch (error) {
        console.error('Import write failed:', error);
        recordSkip(skips, 'parse_error', file.path);
        continue;
      }
      imported += 1;
      onProgress?.({ done: imported, total: prepared.total });
    }
  }
  const skipsByReason = skips.map((g) => ({ reason: g.reason as SkipReason, count: g.paths.length })).filter((s) => s.count > 0);
  return { imported, skipped: skipsByReason.reduce((n, s) => n + s.count, 0), total: prepared.total, cancelled, skipsByReason };
}
