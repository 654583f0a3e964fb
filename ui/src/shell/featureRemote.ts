import { getSupabase } from '../identity/backendClient';
import type { FeatureRemote } from '../workspace/features/FeatureProvider';

/**
 * The user's surface switches in the remote `user_preferences` record.
 * Neither operation throws: a failed read is "no record", a failed write false.
 */
export const featureRemote: FeatureRemote = {
  async fetchPreferences(userId) {
    try {
      const client = await getSupabase();
      const { data, error } = await client
        .from('user_preferences')
        .select('journal_enabled, notes_enabled, updated_at')
        .eq('user_id', userId)
        .maybeSingle();
      if (error || !data) return null;
      const row = data as { journal_enabled: unknown; notes_enabled: unknown };
      if (typeof row.journal_enabled !== 'boolean' || typeof row.notes_enabled !== 'boolean') return null;
      return { journalEnabled: row.journal_enabled, notesEnabled: row.notes_enabled };
    } catch (error) {
      console.error('[features] fetchPreferences failed', error);
      return null;
    }
  },
  async pushPreferences(userId, journalEnabled, notesEnabled) {
    try {
      const client = await getSupabase();
      const { error } = await client
        .from('user_preferences')
        .upsert(
          { user_id: userId, journal_enabled: journalEnabled, notes_enabled: notesEnabled, updated_at: new Date().toISOString() },
          { onConflict: 'user_id' },
        );
      if (error) console.error('[features] pushPreferences failed', error);
      return !error;
    } catch (error) {
      console.error('[features] pushPreferences failed', error);
      return false;
    }
  },
};
