// Small row builders shared by the table tests.
import { randomUUID } from 'node:crypto';

/** A sealed-entry row for `userId` as the sync engine pushes it. */
export function entryRow(userId, overrides = {}) {
  const now = new Date().toISOString();
  return {
    id: randomUUID(),
    user_id: userId,
    date: now,
    entry_type: 'journal',
    encrypted_blob: 'c2VhbGVkIGJsb2I=',
    nonce: 'bm9uY2Vub25jZW5vbmNlbm9uY2Vub25j',
    created_at: now,
    updated_at: now,
    deleted_at: null,
    icon: null,
    pinned_at: null,
    ...overrides,
  };
}

/** The column list the sync engine always selects. */
export const ENTRY_COLUMNS = 'id, user_id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, deleted_at, icon, pinned_at';
