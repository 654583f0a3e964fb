// Which of the two surfaces, Journal and Notes, this device shows. Kept in the
// asynchronous storage and, for a signed-in user, in the remote per-user
// record, which wins once per user at start.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { asyncStorage, type AsyncKeyValueStorage } from '../../platform/asyncStorage';

/** The storage keys of the two switches, Journal first. */
export const FEATURES_STORAGE_KEYS = ['@velliq/featureJournalEnabled', '@velliq/featureNotesEnabled'] as const;
/** Keys of an earlier release, moved to the current ones at start. */
export const LEGACY_FEATURES_STORAGE_KEYS = ['@marnox/featureJournalEnabled', '@marnox/featureNotesEnabled'] as const;

/** The surfaces context. */
export interface Features {
  journalEnabled: boolean;
  notesEnabled: boolean;
  /** False until the stored switches have been read. */
  loaded: boolean;
  setJournalEnabled(enabled: boolean): void;
  setNotesEnabled(enabled: boolean): void;
}

/** The remote record of a user's switches (never throws; null when absent or unreachable). */
export interface FeatureRemote {
  fetchPreferences(userId: string): Promise<{ journalEnabled: boolean; notesEnabled: boolean } | null>;
  pushPreferences(userId: string, journalEnabled: boolean, notesEnabled: boolean): Promise<boolean>;
}

export interface FeatureProviderProps {
  children: ReactNode;
  /** The signed-in user, or null. */
  userId: string | null;
  remote?: FeatureRemote;
  /** Shows a one-button notice (the confirmation service's alert). */
  alert(message: string, title: string): void;
  storage?: AsyncKeyValueStorage;
}

const FeatureContext = createContext<Features>({
  journalEnabled: true,
  notesEnabled: true,
  loaded: false,
  setJournalEnabled: () => {},
  setNotesEnabled: () => {},
});

/** The surfaces shown on this device. */
export function useFeatures(): Features {
  return useContext(FeatureContext);
}

const asFlag = (value: string | null) => value !== 'false';

/**
 * Moves earlier keys over, then reads both switches. Both off would leave
 * nothing to show, so Journal is switched back on. Storage failures count as
 * no value.
 */
export async function readStoredFeatures(storage: AsyncKeyValueStorage): Promise<{ journal: boolean; notes: boolean }> {
  const values: (string | null)[] = [];
  for (let i = 0; i < FEATURES_STORAGE_KEYS.length; i++) {
    const current = await storage.getItem(FEATURES_STORAGE_KEYS[i]).catch(() => null);
    const legacy = await storage.getItem(LEGACY_FEATURES_STORAGE_KEYS[i]).catch(() => null);
    if (legacy !== null) {
      if (current === null) await storage.setItem(FEATURES_STORAGE_KEYS[i], legacy).catch(() => {});
      await storage.removeItem(LEGACY_FEATURES_STORAGE_KEYS[i]).catch(() => {});
    }
    values.push(current ?? legacy);
  }
  let journal = asFlag(values[0]);
  const notes = asFlag(values[1]);
  if (!journal && !notes) {
    journal = true;
    await storage.setItem(FEATURES_STORAGE_KEYS[0], 'true').catch(() => {});
  }
  return { journal, notes };
}

/** Provides `useFeatures` to everything below it. */
export function FeatureProvider({ children, userId, remote, alert, storage = asyncStorage }: FeatureProviderProps) {
  const [flags, setFlags] = useState({ journal: true, notes: true });
  const [loaded, setLoaded] = useState(false);
  const flagsRef = useRef(flags);
  flagsRef.current = flags;
  const exchangedFor = useRef<string | null>(null);

  useEffect(() => {
    let live = true;
    void readStoredFeatures(storage).then((read) => {
      if (!live) return;
      setFlags(read);
      setLoaded(true);
    });
    return () => {
      live = false;
    };
  }, [storage]);

  const store = useCallback(
    (next: { journal: boolean; notes: boolean }) => {
      void storage.setItem(FEATURES_STORAGE_KEYS[0], String(next.journal)).catch(() => {});
      void storage.setItem(FEATURES_STORAGE_KEYS[1], String(next.notes)).catch(() => {});
    },
    [storage],
  );

  // Once per user id, after the local switches are known: the remote record wins; without one, ours is uploaded.
  useEffect(() => {
    if (!loaded) return;
    if (!userId) {
      exchangedFor.current = null;
      return;
    }
    if (!remote || exchangedFor.current === userId) return;
    exchangedFor.current = userId;
    void remote.fetchPreferences(userId).then((record) => {
      if (exchangedFor.current !== userId) return;
      if (record) {
        const next = { journal: record.journalEnabled, notes: record.notesEnabled };
        if (!next.journal && !next.notes) next.journal = true;
        setFlags(next);
        store(next);
      } else {
        const { journal, notes } = flagsRef.current;
        void remote.pushPreferences(userId, journal, notes);
      }
    });
  }, [loaded, userId, remote, store]);

  const setSurface = useCallback(
    (which: 'journal' | 'notes', enabled: boolean) => {
      const current = flagsRef.current;
      const other = which === 'journal' ? current.notes : current.journal;
      if (!enabled && !other) {
        alert('At least one of Journal or Notes must be enabled.', "Can't disable");
        return;
      }
      const next = { ...current, [which]: enabled };
      flagsRef.current = next;
      setFlags(next);
      store(next);
      if (userId && remote) void remote.pushPreferences(userId, next.journal, next.notes);
    },
    [alert, store, userId, remote],
  );

  const value = useMemo<Features>(
    () => ({
      journalEnabled: flags.journal,
      notesEnabled: flags.notes,
      loaded,
      setJournalEnabled: (enabled) => setSurface('journal', enabled),
      setNotesEnabled: (enabled) => setSurface('notes', enabled),
    }),
    [flags, loaded, setSurface],
  );
  return <FeatureContext.Provider value={value}>{children}</FeatureContext.Provider>;
}
