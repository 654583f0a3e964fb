// Deciding between this device's version of an entry and the server's when
// both changed since they last agreed. Only the text decides: equal texts are
// reconciled silently, taking the newer side's metadata; different texts are a
// real conflict the user resolves.
import { readEntryContent } from '../cipher';
import type { EntryRow, EntryType } from './entryRow';

/** The five metadata fields that take part in reconciliation, in merge order. */
export const RECONCILED_FIELDS = ['pinned_at', 'icon', 'entry_type', 'date', 'deleted_at'] as const;

/** The metadata a fast-forward settles on. */
export interface EntryMetadata {
  pinned_at: string | null;
  icon: string | null;
  entry_type: EntryType;
  date: string | null;
  deleted_at: string | null;
}

/** One side of a comparison: the sealed text, its timestamp and its metadata. */
export interface VersionRecord extends EntryMetadata {
  encrypted_blob: string;
  nonce: string;
  updated_at: string;
}

/** A stored row's side of a comparison. */
export function versionOfRow(row: EntryRow): VersionRecord {
  return {
    encrypted_blob: row.encrypted_blob,
    nonce: row.nonce,
    updated_at: row.updated_at,
    pinned_at: row.pinned_at,
    icon: row.icon,
    entry_type: row.entry_type,
    date: row.date,
    deleted_at: row.deleted_at,
  };
}

/** What to do with two versions of one entry. */
export type ConflictDecision = { kind: 'real-conflict' } | { kind: 'fast-forward'; metadata: EntryMetadata; metadataChanged: boolean };

function withoutOneTrailingBreak(text: string): string {
  return text.endsWith('\n') ? text.slice(0, -1) : text;
}

/** True when the texts are equal once one trailing line break is dropped from each. */
export function plaintextEquals(a: string, b: string): boolean {
  return withoutOneTrailingBreak(a) === withoutOneTrailingBreak(b);
}

/** True when both versions open and hold equal texts; any failure to open counts as different. */
export function plaintextMatchesRemote(
  local: Pick<VersionRecord, 'encrypted_blob' | 'nonce'>,
  remote: Pick<VersionRecord, 'encrypted_blob' | 'nonce'>,
  masterKey: Uint8Array,
): boolean {
  try {
    return plaintextEquals(readEntryContent(local, masterKey), readEntryContent(remote, masterKey));
  } catch {
    return false;
  }
}

function sameValue(a: unknown, b: unknown): boolean {
  return (a ?? null) === (b ?? null);
}

/**
 * The metadata of the newer side (the local side only when its `updated_at`
 * is strictly later; on a tie the remote side wins) and whether that differs
 * from the local row, missing values counting as NULL.
 */
export function pickMetadataLWW(local: VersionRecord, remote: VersionRecord): { metadata: EntryMetadata; metadataChanged: boolean } {
  const winner = local.updated_at > remote.updated_at ? local : remote;
  const metadata: EntryMetadata = {
    pinned_at: winner.pinned_at ?? null,
    icon: winner.icon ?? null,
    entry_type: winner.entry_type || 'journal',
    date: winner.date ?? null,
    deleted_at: winner.deleted_at ?? null,
  };
  const metadataChanged = RECONCILED_FIELDS.some((field) => !sameValue(metadata[field], local[field]));
  return { metadata, metadataChanged };
}

/** A fast-forward when a key is loaded and the texts match; otherwise a real conflict. */
export function decideConflictOutcome(local: VersionRecord, remote: VersionRecord, masterKey: Uint8Array | null): ConflictDecision {
  if (!masterKey) return { kind: 'real-conflict' };
  if (!plaintextMatchesRemote(local, remote, masterKey)) return { kind: 'real-conflict' };
  return { kind: 'fast-forward', ...pickMetadataLWW(local, remote) };
}
