import { slugifyTag } from '../../store/tags/foreignNames';
import { decodeUtf8, ensureH1 } from '../textTools';
import { ParseFailure, type ParsedEntry } from '../importTypes';
import { storeTimestamp } from './native';

// Day One writes photos and other media as links to its own scheme; the files are not imported.
const MOMENT_LINK = /!\[[^\]]*\]\(dayone-moment:[^)]*\)/g;

function shortDate(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const time = Date.parse(value);
  if (Number.isNaN(time)) return null;
  return new Date(time).toDateString();
}

/**
 * Journal entries from a Day One JSON export: one per element of `entries`
 * with non-blank text, dated by its `creationDate`, tagged by its `tags`.
 */
export function parseDayOneJson(bytes: Uint8Array): ParsedEntry[] {
  let data: unknown;
  try {
    data = JSON.parse(decodeUtf8(bytes));
  } catch {
    throw new ParseFailure('dayone_invalid_json', 'unknown_json_format');
  }
  const entries = (data as { entries?: unknown } | null)?.entries;
  if (!Array.isArray(entries)) throw new ParseFailure('dayone_no_entries', 'unknown_json_format');
  const out: ParsedEntry[] = [];
  for (const item of entries) {
    if (item === null || typeof item !== 'object') continue;
    const { text, creationDate, tags } = item as { text?: unknown; creationDate?: unknown; tags?: unknown };
    if (typeof text !== 'string' || text.trim() === '') continue;
    const clean = text.replace(MOMENT_LINK, '`[image (not imported)]`').trim();
    const firstLine = clean
      .split('\n')[0]
      .replace(/^[#\s]+/, '')
      .trim();
    const title = firstLine || shortDate(creationDate) || 'Day One entry';
    out.push({
      type: 'journal',
      body: ensureH1(clean, title),
      date: typeof creationDate === 'string' ? storeTimestamp(creationDate) : null,
      tags: Array.isArray(tags)
        ? tags
            .filter((t): t is string => typeof t === 'string')
            .map(slugifyTag)
            .filter((t) => t !== '')
        : [],
    });
  }
  return out;
}
