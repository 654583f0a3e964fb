import { FileText } from 'lucide-react';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';
import { confirm } from '../../platform/confirmService';
import { ConflictGate } from '../../sync/ConflictGate';

const askYesNo = (message: string) => confirm({ message });

/**
 * Where the open entry is drawn: the resolver while the entry is in
 * conflict, otherwise the entry editor with the selected id. Without one, a
 * quiet hint fills the pane.
 */
export function EntryPaneSlot({ entryId }: { entryId: string | null }) {
  const syncVersion = useAppState((s) => s.syncVersion);
  const masterKey = useSessionState((s) => s.masterKey);
  const hint = (
    <div className="velliq-pane-placeholder velliq-entry-empty">
      <FileText size={28} aria-hidden />
      <p>{entryId ? 'Opening this entry…' : 'Pick an entry to read or write.'}</p>
    </div>
  );
  return (
    <section className="velliq-entry-pane" aria-label="Entry" data-slot="entry-pane" data-entry-id={entryId ?? ''}>
      {entryId ? (
        <ConflictGate
          entryId={entryId}
          reloadKey={syncVersion}
          masterKey={masterKey}
          ask={askYesNo}
          onConflictCount={(count) => useAppState.getState().setConflictCount(count)}
          onResolved={() => useAppState.getState().bumpSyncVersion()}
        >
          {hint}
        </ConflictGate>
      ) : (
        hint
      )}
    </section>
  );
}
