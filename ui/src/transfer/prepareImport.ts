// Preparation of an import: unpack, recognise, parse, count. Runs in a worker
// in the page (see prepareOffThread.ts); pure apart from the archive bytes.
import { chooseParser } from './chooseParser';
import { MANIFEST_FORMAT, MANIFEST_NAME, type ExportManifest } from './exportFormat';
import type { ParsedEntry, ParserName, PreparedFile, PreparedImport, SkipGroup, SkipReason } from './importTypes';
import { ParseFailure } from './importTypes';
import { parseDayOneJson } from './parsers/dayOne';
import { parseMarkdownFile } from './parsers/markdown';
import { parseVelliqNativeFile } from './parsers/native';
import { parseStandardNotesJson } from './parsers/standardNotes';
import { basename, decodeUtf8, parentDir } from './textTools';
import { readZipBytes, type ArchiveMember } from './zipReader';

/** This program's manifest when the archive carries one at its root, else null. */
export function findManifest(members: readonly ArchiveMember[]): ExportManifest | null {
  const member = members.find((m) => m.path.toLowerCase() === MANIFEST_NAME);
  if (!member) return null;
  try {
    const value = JSON.parse(decodeUtf8(member.data)) as Partial<ExportManifest> | null;
    if (value === null || typeof value !== 'object' || value.format !== MANIFEST_FORMAT || !Array.isArray(value.files)) return null;
    return value as ExportManifest;
  } catch {
    return null;
  }
}

const DAILY_NAME = /^(\d{4})-(\d{2})-(\d{2})\.(?:md|markdown|txt)$/i;

/** Members named like 2024-01-15.md, each with noon UTC of that day (days past a month's end roll over). */
export function detectDailyNotes(members: readonly ArchiveMember[]): { matches: ArchiveMember[]; dateOf: Record<string, string> } {
  const matches: ArchiveMember[] = [];
  const dateOf: Record<string, string> = {};
  for (const member of members) {
    const m = DAILY_NAME.exec(basename(member.path));
    if (!m) continue;
    const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
    if (month < 1 || month > 12 || day < 1 || day > 31) continue;
    const noon = new Date(Date.UTC(year, month - 1, day, 12));
    if (year < 100) noon.setUTCFullYear(year);
    matches.push(member);
    dateOf[member.path] = noon.toISOString();
  }
  return { matches, dateOf };
}

type Parse = (member: ArchiveMember) => ParsedEntry[];

// The HTML and ENEX parsers bring a DOM, a converter and an XML parser: loaded only when needed.
async function loadParsers(needed: ReadonlySet<ParserName>): Promise<Record<ParserName, Parse | undefined>> {
  const html = needed.has('html') ? (await import('./parsers/html')).parseHtmlFile : null;
  const enex = needed.has('enex') ? (await import('./parsers/enex')).parseEnexFile : null;
  return {
    'velliq-native': (m) => parseVelliqNativeFile(m.data),
    markdown: (m) => parseMarkdownFile(m.data, basename(m.path)),
    'dayone-json': (m) => parseDayOneJson(m.data),
    'standard-notes-json': (m) => parseStandardNotesJson(m.data),
    html: html ? (m) => html(m.data, basename(m.path)) : undefined,
    enex: enex ? (m) => enex(m.data) : undefined,
  };
}

/** Adds a path under a reason, keeping reasons in order of first occurrence. */
export function recordSkip(skips: SkipGroup[], reason: SkipReason, path: string): void {
  const group = skips.find((g) => g.reason === reason);
  if (group) group.paths.push(path);
  else skips.push({ reason, paths: [path] });
}

const NOTION_PAGE = /\s[0-9a-f]{32}(?:\.[a-z]+)?$/i;

/**
 * Reads the archive and parses every member it can, recording what will be
 * skipped and why. Scaffolding of known exports is left out: the root
 * index.html of a Notion export (a table of contents, not a page) and the
 * per-item copies in "Items/" beside a Standard Notes backup file. Throws an
 * `ArchiveError` when the archive as a whole cannot be read.
 */
export async function prepareImport(file: { bytes: Uint8Array }): Promise<PreparedImport> {
  let members = readZipBytes(file.bytes);
  const manifest = findManifest(members);
  const manifestFiles = manifest ? new Set(manifest.files.filter((f) => typeof f === 'string').map((f) => f.normalize('NFC'))) : null;
  if (!manifest && members.some((m) => m.path === 'index.html') && members.some((m) => NOTION_PAGE.test(m.path))) {
    members = members.filter((m) => m.path !== 'index.html');
  }
  const choices = members.map((member) => ({ member, choice: chooseParser(member, manifestFiles) }));
  const itemFolders = choices
    .filter(({ choice }) => 'parser' in choice && choice.parser === 'standard-notes-json')
    .map(({ member }) => (parentDir(member.path) ? `${parentDir(member.path)}/Items/` : 'Items/'));
  const kept = choices.filter(({ member }) => !itemFolders.some((folder) => member.path.startsWith(folder)));
  const daily = detectDailyNotes(kept.map((k) => k.member));
  const parsers = await loadParsers(new Set(kept.flatMap(({ choice }) => ('parser' in choice ? [choice.parser] : []))));

  const skips: SkipGroup[] = [];
  const files: PreparedFile[] = [];
  let total = 0;
  for (const { member, choice } of kept) {
    if ('skip' in choice) {
      recordSkip(skips, choice.skip, member.path);
      continue;
    }
    let entries: ParsedEntry[];
    try {
      entries = parsers[choice.parser]!(member).filter((e) => e.body.trim() !== '');
    } catch (error) {
      recordSkip(skips, error instanceof ParseFailure ? error.reason : 'parse_error', member.path);
      continue;
    }
    if (entries.length === 0) {
      recordSkip(skips, 'empty_after_parse', member.path);
      continue;
    }
    files.push({ path: member.path, parser: choice.parser, entries });
    total += entries.length;
  }
  const dailyMatchCount = manifest
    ? 0
    : files.filter((f) => f.path in daily.dateOf && f.entries.length === 1 && f.entries[0].type === 'note').length;
  return { manifest, files, skips, dailyDateOf: daily.dateOf, dailyMatchCount, total, fileCount: files.length };
}

/** What the preflight shows. */
export interface PreflightSummary {
  total: number;
  fileCount: number;
  dailyMatches: number;
  hasManifest: boolean;
  manifest: ExportManifest | null;
  skips: { reason: SkipReason; count: number }[];
}

/** The preflight's numbers for a prepared import. */
export function buildPreflightSummary(prepared: PreparedImport): PreflightSummary {
  return {
    total: prepared.total,
    fileCount: prepared.fileCount,
    dailyMatches: prepared.dailyMatchCount,
    hasManifest: prepared.manifest !== null,
    manifest: prepared.manifest,
    skips: prepared.skips.map((g) => ({ reason: g.reason, count: g.paths.length })),
  };
}
