import { useAppStore } from '../shell/appStore';
import { SignOutButton } from '../identity/SignOutButton';
import { confirm } from '../shell/confirmService';
import { ConflictGate } from '../sync/ConflictGate';
import { pushBeforeSignOut, signOutWarning } from '../sync/signOutFlush';

const askYesNo = (message: string) => confirm({ message });

/** The entry named in the address (?entry=<id>), until the workspace panes take over selection. */
function openEntryId(): string | null {
  return typeof location === 'undefined' ? null : new URLSearchParams(location.search).get('entry');
}
import { ExportAction, ImportAction } from '../transfer';

const TITLES: Record<string, string> = {
  journal: 'Journal',
  notes: 'Notes',
  pinned: 'Pinned',
  others: 'Others',
  trash: 'Trash',
  settings: 'Settings',
};

/**
 * The workspace while its panes are being built: the section's title, the
 * database's state, and a retry when opening the database failed.
 */
export function WorkspaceScreen({ section }: { section: string }) {
  const isDbReady = useAppStore((s) => s.isDbReady);
  const dbError = useAppStore((s) => s.dbError);
  const initDb = useAppStore((s) => s.initDb);
  const masterKey = useAppStore((s) => s.masterKey);
  const syncVersion = useAppStore((s) => s.syncVersion);
  const entryId = openEntryId();
  const conflictCountChanged = (count: number) => {
    const state = useAppStore.getState();
    state.setConflictCount(count);
    if (count === 0 && state.syncStatus === 'conflict') state.setSyncStatus('idle');
  };

  return (
    <main data-section={section} style={{ padding: 24 }}>
      <h1 style={{ fontSize: 24, fontWeight: 600, margin: '0 0 12px' }}>{TITLES[section] ?? section}</h1>
      {dbError !== null ? (
        <div role="alert">
          <p>{dbError}</p>
          <button type="button" onClick={() => void initDb()}>
            Try Again
          </button>
        </div>
      ) : (
        <p aria-busy={!isDbReady} style={{ color: 'var(--velliq-muted)' }}>
          {isDbReady ? 'Your entries are ready.' : 'Opening your entries…'}
        </p>
      )}
      {isDbReady && entryId && (
        <ConflictGate
          entryId={entryId}
          reloadKey={syncVersion}
          masterKey={masterKey}
          ask={askYesNo}
          onConflictCount={conflictCountChanged}
          onResolved={() => useAppStore.getState().bumpSyncVersion()}
        />
      )}
      {section === 'settings' && (
        <div style={{ display: 'grid', gap: 8, maxWidth: 420, margin: '0 0 16px' }}>
          <ExportAction />
          <ImportAction />
        </div>
      )}
      {section === 'settings' && <SignOutButton prepare={async () => signOutWarning(await pushBeforeSignOut())} />}
    </main>
  );
}
