// The two feature switches (journal and notes sections) kept in their own
// remote table. Neither request throws: a failure reads as "no row" or false.
import { signedInClient } from './syncContext';

/** The user's remote switches. */
export interface RemotePreferences {
  journalEnabled: boolean;
  notesEnabled: boolean;
  updatedAt: string;
}

/** The user's row, or null when there is none, no session, or the request fails. */
export async function fetchPreferences(userId: string): Promise<RemotePreferences | null> {
  try {
    const target = await signedInClient();
    if (!target) return null;
    const { data, error } = await target.client
      .from('user_preferences')
      .select('journal_enabled, notes_enabled, updated_at')
      .eq('user_id', userId)
      .maybeSingle();
    if (error || !data) return null;
    const row = data as { journal_enabled: boolean; notes_enabled: boolean; updated_at: string };
    return { journalEnabled: row.journal_enabled !== false, notesEnabled: row.notes_enabled !== false, updatedAt: row.updated_at };
  } catch (error) {
    console.error('[preferences] fetch failed', error);
    return null;
  }
}

/** Upserts both switches stamped now; true when the server took them. */
export async function pushPreferences(userId: string, journalEnabled: boolean, notesEnabled: boolean): Promise<boolean> {
  try {
    const target = await signedInClient();
    if (!target) return false;
    const { error } = await target.client
      .from('user_preferences')
      .upsert(
        { user_id: userId, journal_enabled: journalEnabled, notes_enabled: notesEnabled, updated_at: new Date().toISOString() },
        { onConflict: 'user_id' },
      );
    return !error;
  } catch (error) {
    console.error('[preferences] push failed', error);
    return false;
  }
}

/**
 * The start-of-session exchange: the remote switches win when the user has a
 * row; otherwise the device's switches are uploaded. Returns the switches to use.
 */
export async function reconcilePreferences(
  userId: string,
  local: { journalEnabled: boolean; notesEnabled: boolean },
): Promise<{ journalEnabled: boolean; notesEnabled: boolean }> {
  const remote = await fetchPreferences(userId);
  if (remote) return { journalEnabled: remote.journalEnabled, notesEnabled: remote.notesEnabled };
  await pushPreferences(userId, local.journalEnabled, local.notesEnabled);
  return local;
}
