// The import sheet's words, kept apart from its drawing so they can be checked alone.
import type { ExportManifest } from './exportFormat';
import { SKIP_LABELS, type SkipReason } from './importTypes';

/** Whole-archive failures the sheet can end in. */
export type ImportErrorReason = 'zip_read_failed' | 'no_compatible_files' | 'master_key_missing';

export const IMPORT_ERROR_MESSAGES: Record<ImportErrorReason, string> = {
  zip_read_failed: "We couldn't read that .zip. Make sure it's a standard archive.",
  no_compatible_files: 'No supported files found. Velliq imports .md, .markdown, .txt, .html, .json (DayOne / Standard Notes), and .enex.',
  master_key_missing: "Your master key isn't loaded. Sign in again and retry the import.",
};

export const IDLE_TEXT =
  'Pick a .zip exported from Notion, Obsidian, DayOne, Standard Notes, Evernote, or any folder of markdown files. Notes import locally and sync end-to-end encrypted afterwards.';
export const PRIVACY_HEADING = 'Private by design';
export const PRIVACY_TEXT =
  "Files are unzipped and encrypted on this device. Velliq's servers only ever receive end-to-end-encrypted blobs.";

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "Velliq backup (v1, exported 1/2/2026). Will restore 5 entries with original types, dates, and tags." */
export function manifestBanner(manifest: ExportManifest): string {
  const time = Date.parse(manifest.exported_at);
  const when = Number.isNaN(time) ? String(manifest.exported_at) : new Date(time).toLocaleDateString();
  return `Velliq backup (v${manifest.version}, exported ${when}). Will restore ${manifest.count} entries with original types, dates, and tags.`;
}

export const headline = (total: number) => `Import ${plural(total, 'note', 'notes')}?`;
export const fromFiles = (fileCount: number) => `From ${plural(fileCount, 'file', 'files')} in the archive.`;
export const dailyHeading = (count: number) => `${plural(count, 'file looks', 'files look')} like a daily note`;
export const willSkip = (count: number) => `${plural(count, 'file', 'files')} will be skipped`;
export const skipLine = (reason: SkipReason, count: number) => `• ${count} ${SKIP_LABELS[reason] ?? reason}`;

/** Rounded percentage of the work done, at most 100 (0 when there is nothing to do). */
export function percentDone(done: number, total: number): number {
  return total === 0 ? 0 : Math.min(100, Math.round((done / total) * 100));
}

export const progressText = (done: number, total: number) => `${done} of ${total} (${percentDone(done, total)}%)`;
export const doneText = (imported: number, cancelled: boolean) =>
  `Imported ${plural(imported, 'note', 'notes')}${cancelled ? ' before cancel' : ''}`;
