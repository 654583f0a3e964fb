// The shapes that pass between the parsers, the preparation and the run.
import type { EntryType } from '../store/entries/entryRow';
import type { ExportManifest } from './exportFormat';

/** Why a member (or an entry of it) was not imported. */
export type SkipReason =
  | 'too_large'
  | 'unsupported_ext'
  | 'unknown_json_format'
  | 'manifest_skipped'
  | 'attachment_not_imported'
  | 'empty_after_parse'
  | 'malformed_frontmatter'
  | 'parse_error'
  | 'too_deeply_nested'
  | 'already_imported';

/** The label the import sheet shows for each skip reason. */
export const SKIP_LABELS: Record<SkipReason, string> = {
  too_large: 'too large (>5 MB)',
  unsupported_ext: 'unsupported file type',
  unknown_json_format: 'JSON file in unrecognised format',
  manifest_skipped: 'manifest',
  attachment_not_imported: 'attachment (image/audio/PDF)',
  empty_after_parse: 'empty after parsing',
  malformed_frontmatter: 'malformed frontmatter',
  parse_error: 'parse error',
  too_deeply_nested: 'nested too deeply (over 400 levels)',
  already_imported: 'already in your entries',
};

/** What this program's own archive remembers of an entry beyond its text. */
export interface RestoredFields {
  sourceId: string;
  createdAt: string | null;
  icon: string | null;
  pinnedAt: string | null;
}

/** One entry a parser found in a member. */
export interface ParsedEntry {
  type: EntryType;
  body: string;
  tags: string[];
  date: string | null;
  /** Set only for members of this program's own archive. */
  restore?: RestoredFields;
}

export type ParserName = 'velliq-native' | 'markdown' | 'html' | 'enex' | 'dayone-json' | 'standard-notes-json';

/** A parser failure: an internal message and the reason the member is skipped under. */
export class ParseFailure extends Error {
  constructor(
    message: string,
    readonly reason: SkipReason,
  ) {
    super(message);
    this.name = 'ParseFailure';
  }
}

/** A kept member and the entries parsed from it. */
export interface PreparedFile {
  path: string;
  parser: ParserName;
  entries: ParsedEntry[];
}

/** A reason and the member paths recorded under it, in order of first occurrence. */
export interface SkipGroup {
  reason: SkipReason;
  paths: string[];
}

/** Everything the preflight shows and the run needs; plain data, so it can cross from a worker. */
export interface PreparedImport {
  manifest: ExportManifest | null;
  files: PreparedFile[];
  skips: SkipGroup[];
  dailyDateOf: Record<string, string>;
  dailyMatchCount: number;
  total: number;
  fileCount: number;
}

/** What a run did. */
export interface ImportResult {
  imported: number;
  skipped: number;
  total: number;
  cancelled: boolean;
  skipsByReason: { reason: SkipReason; count: number }[];
}
