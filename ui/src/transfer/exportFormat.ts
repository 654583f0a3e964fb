// The export archive's file format: member names, the front matter of each
// entry file and the manifest. Pure functions, shared by export and import.
import type { EntryFacts } from '../store/entries';

export const MANIFEST_FORMAT = 'velliq-export';
export const MANIFEST_VERSION = 1;
export const MANIFEST_NAME = 'velliq-export.json';
export const APP_VERSION = '1.2.1';

/** The manifest at the root of every export archive. */
export interface ExportManifest {
  format: string;
  version: number;
  exported_at: string;
  app_version: string;
  count: number;
  files: string[];
}

const SLUG_FORBIDDEN = /[\\/:*?"<>|]+/g;

function cleanSlug(text: string): string {
  return text
    .normalize('NFKD')
    .replace(SLUG_FORBIDDEN, '-')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '')
    .slice(0, 60);
}

// A single "#", white space (which may span lines), then the rest of that line.
const FIRST_H1 = /^#(?!#)\s+(.+)$/m;

/**
 * The readable part of an entry's file name: the first level-1 heading's
 * text, else the first line, cleaned and lower-cased; "untitled" when both
 * clean to nothing.
 */
export function buildSlug(text: string): string {
  const heading = FIRST_H1.exec(text);
  if (heading) {
    const slug = cleanSlug(heading[1]);
    if (slug !== '') return slug.toLowerCase();
  }
  const firstLine = text.split(/\r?\n/)[0].trim();
  if (firstLine !== '') {
    const slug = cleanSlug(firstLine);
    if (slug !== '') return slug.toLowerCase();
  }
  return 'untitled';
}

/** A front matter value: bare when made of safe characters, else double-quoted with escapes. */
export function frontmatterValue(value: string): string {
  if (/^[A-Za-z0-9_/.-]+$/.test(value)) return value;
  return `"${value.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function memberName(row: EntryFacts, text: string): string {
  const id8 = row.id.replace(/-/g, '').slice(0, 8);
  if (row.entry_type === 'journal' && row.date !== null) {
    const day = new Date(row.date);
    if (Number.isNaN(day.getTime())) return `journal/unknown/${id8}-${buildSlug(text)}.md`;
    const [y, m, d] = [day.getUTCFullYear(), pad2(day.getUTCMonth() + 1), pad2(day.getUTCDate())];
    return `journal/${String(y).padStart(4, '0')}/${m}/${y}-${m}-${d}-${id8}.md`;
  }
  return `notes/${id8}-${buildSlug(text)}.md`;
}

/**
 * An entry's member name (before making it unique) and file content: the
 * front matter block, an empty line, the text without trailing white space
 * and one line feed. Tags are written in byte order. A pinned entry also
 * carries its pin time, so that a restore keeps it pinned in place.
 */
export function serializeEntry(row: EntryFacts, text: string, tags: readonly string[]): { name: string; content: string } {
  const lines = ['---', `velliq_id: ${row.id}`, `velliq_type: ${row.entry_type}`];
  if (row.date !== null) lines.push(`velliq_date: ${row.date}`);
  lines.push(`velliq_created_at: ${row.created_at}`, `velliq_updated_at: ${row.updated_at}`);
  if (row.icon) lines.push(`velliq_icon: ${frontmatterValue(row.icon)}`);
  if (row.pinned_at) lines.push(`velliq_pinned_at: ${row.pinned_at}`);
  if (tags.length > 0) {
    const sorted = [...tags].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    lines.push(`velliq_tags: [${sorted.map(frontmatterValue).join(', ')}]`);
  }
  lines.push('---', '');
  return { name: memberName(row, text), content: `${lines.join('\n')}\n${text.replace(/[ \t\r\n]+$/, '')}\n` };
}

/** The first of name, name-2, name-3… (counter before ".md") not yet in `taken`. */
export function uniqueMemberName(name: string, taken: { has(name: string): boolean }): string {
  if (!taken.has(name)) return name;
  const stem = name.replace(/\.md$/, '');
  for (let n = 2; ; n++) {
    const candidate = `${stem}-${n}.md`;
    if (!taken.has(candidate)) return candidate;
  }
}

/** The manifest listing the entry files in the order they were written. */
export function buildManifest(files: readonly string[], exportedAt = new Date()): ExportManifest {
  return {
    format: MANIFEST_FORMAT,
    version: MANIFEST_VERSION,
    exported_at: exportedAt.toISOString(),
    app_version: APP_VERSION,
    count: files.length,
    files: [...files],
  };
}

/** "velliq-export-YYYY-MM-DD.zip" with today's local date. */
export function defaultExportName(now = new Date()): string {
  return `velliq-export-${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}.zip`;
}
