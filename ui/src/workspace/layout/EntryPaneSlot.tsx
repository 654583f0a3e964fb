import { useState } from 'react';
import { useAppState } from '../../store/appState';
import type { EntryRow } from '../../store/entries';
import { useSessionState } from '../../identity/sessionState';
import { confirm } from '../../platform/confirmService';
import { ConflictGate } from '../../sync/ConflictGate';
import { changeIcon } from '../actions/entryActions';
import { IconPicker } from '../actions/IconPicker';
import { EntryPane } from '../entry/EntryPane';
import { EntryScreen, type EntryScreenKind } from '../entry/EntryScreen';
import { useNavSelection } from './navSelection';

const askYesNo = (message: string) => confirm({ message });

/**
 * Where the open entry is drawn: the resolver while the entry is in conflict
 * (and while its undo notice shows), otherwise the editing pane, or in a
 * narrow window the entry's own screen.
 */
export function EntryPaneSlot({ entryId, narrow = false }: { entryId: string | null; narrow?: boolean }) {
  const nav = useNavSelection();
  const syncVersion = useAppState((s) => s.syncVersion);
  const masterKey = useSessionState((s) => s.masterKey);
  const [iconFor, setIconFor] = useState<EntryRow | null>(null);
  const clear = () => nav.setSelectedEntryId(null);
  const screen: EntryScreenKind = nav.section === 'journal' || nav.section === 'pinned' || nav.section === 'trash' ? nav.section : 'notes';

  const editor = narrow ? (
    entryId && <EntryScreen entryId={entryId} screen={screen} onBack={clear} />
  ) : (
    <EntryPane entryId={entryId} section={nav.section} onClearSelection={clear} onChangeIcon={setIconFor} />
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
          {editor}
        </ConflictGate>
      ) : (
        editor
      )}
      <IconPicker
        visible={iconFor !== null}
        current={iconFor?.icon ?? null}
        onClose={() => setIconFor(null)}
        onChoose={(icon) => iconFor && void changeIcon(iconFor.id, icon)}
      />
    </section>
  );
}
