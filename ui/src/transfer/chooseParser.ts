import { decodeUtf8 } from './textTools';
import { MANIFEST_NAME } from './exportFormat';
import type { ArchiveMember } from './zipReader';
import type { ParserName, SkipReason } from './importTypes';
import { MAX_PARSE_BYTES } from './zipLimits';

const SNIFF_BYTES = 2048;
const DAYONE_SIGNATURE = [/"creationDate"\s*:/, /"entries"\s*:\s*\[/];
const STANDARD_NOTES_SIGNATURE = [/"items"\s*:\s*\[/, /"content_type"\s*:\s*"Note"/];
const ATTACHMENT = /\.(?:png|jpe?g|gif|webp|svg|pdf|mp3|mp4|mov|m4a|wav|aac|ogg|heic)$/;

export type JsonKind = 'dayone' | 'standard-notes' | null;

function carries(text: string, signature: RegExp[]): boolean {
  return signature.every((pattern) => pattern.test(text));
}

function someItemHas(list: unknown, ...keys: string[]): boolean {
  return Array.isArray(list) && list.some((item) => item !== null && typeof item === 'object' && keys.every((k) => k in item));
}

/**
 * Which export a JSON member is: first by the signatures within its first
 * 2048 bytes (the fast path), then by its parsed shape, since real backups
 * often put their signature further in (key items and themes come first).
 * Day One: top-level `entries` whose items carry `creationDate` and `text`;
 * Standard Notes: top-level `items` whose items carry `content_type`.
 */
export function recogniseJson(data: Uint8Array): JsonKind {
  const head = decodeUtf8(data.subarray(0, SNIFF_BYTES));
  if (carries(head, DAYONE_SIGNATURE)) return 'dayone';
  if (carries(head, STANDARD_NOTES_SIGNATURE)) return 'standard-notes';
  if (!/^\s*\{/.test(head)) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(decodeUtf8(data));
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const top = parsed as { entries?: unknown; items?: unknown };
  if (someItemHas(top.entries, 'creationDate', 'text')) return 'dayone';
  if (someItemHas(top.items, 'content_type')) return 'standard-notes';
  return null;
}

/**
 * The parser for a member, or why it is skipped. `manifestFiles` holds the
 * entry files listed by this program's own manifest (NFC), when there is one.
 */
export function chooseParser(
  member: ArchiveMember,
  manifestFiles: ReadonlySet<string> | null,
): { parser: ParserName } | { skip: SkipReason } {
  if (manifestFiles?.has(member.path)) return { parser: 'velliq-native' };
  const lower = member.path.toLowerCase();
  if (lower === MANIFEST_NAME) return { skip: 'manifest_skipped' };
  if (member.size > MAX_PARSE_BYTES) return { skip: 'too_large' };
  if (lower.endsWith('.md') || lower.endsWith('.markdown')) return { parser: 'markdown' };
  if (lower.endsWith('.txt')) return { parser: recogniseJson(member.data) === 'standard-notes' ? 'standard-notes-json' : 'markdown' };
  if (lower.endsWith('.html') || lower.endsWith('.htm')) return { parser: 'html' };
  if (lower.endsWith('.enex')) return { parser: 'enex' };
  if (lower.endsWith('.json')) {
    const kind = recogniseJson(member.data);
    if (kind === 'dayone') return { parser: 'dayone-json' };
    if (kind === 'standard-notes') return { parser: 'standard-notes-json' };
    return { skip: 'unknown_json_format' };
  }
  if (ATTACHMENT.test(lower)) return { skip: 'attachment_not_imported' };
  return { skip: 'unsupported_ext' };
}
