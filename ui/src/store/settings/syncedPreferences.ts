import type { DbConnection } from '../connection';
import { writeWebStorage } from '../../platform/webStorage';
import {
  PREFERENCE_NAMES,
  formatPreference,
  localPreferenceKey,
  parsePreference,
  type PreferenceName,
  type SyncedPreferences,
} from './preferences';
import { getSettings, setSetting } from './settingsRows';

/**
 * Stores one preference the user changed: as text in web storage (a refusal
 * is ignored) and as a dirty `app_settings` row for the sync engine. The web
 * storage write happens before this returns; the row write is what the
 * promise waits for.
 */
export function persistPreference<K extends PreferenceName>(
  db: Promise<DbConnection>,
  name: K,
  value: SyncedPreferences[K],
): Promise<void> {
  const text = formatPreference(name, value);
  writeWebStorage(localPreferenceKey(name), text);
  return db.then((connection) => setSetting(connection, name, text));
}

/**
 * Reads every synced preference from `app_settings` and returns the allowed
 * values (unknown or invalid rows are left out), after copying each to web
 * storage so the next start uses it at once. Never marks a row dirty, so
 * adopting a value does not send it back.
 */
export async function readSyncedPreferences(db: DbConnection): Promise<Partial<SyncedPreferences>> {
  const stored = await getSettings(db, PREFERENCE_NAMES);
  const adopted: Partial<Record<PreferenceName, unknown>> = {};
  for (const name of PREFERENCE_NAMES) {
    const value = parsePreference(name, stored.get(name));
    if (value === undefined) continue;
    writeWebStorage(localPreferenceKey(name), formatPreference(name, value));
    adopted[name] = value;
  }
  return adopted as Partial<SyncedPreferences>;
}
