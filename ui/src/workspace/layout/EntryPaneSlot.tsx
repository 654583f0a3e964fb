import { lazy, Suspense, useEffect, useState } from 'react';
import { useAppState } from '../../store/appState';
import type { EntryRow } from '../../store/entries';
import { useSessionState } from '../../identity/sessionState';
import { confirm } from '../../platform/confirmService';
import { ConflictGate } from '../../sync/ConflictGate';
import { changeIcon } from '../actions/entryActions';
import { IconPicker } from '../actions/IconPicker';
import { afterStartupMark } from '../../platform/startupTrace';
import { EditorSkeleton } from '../entry/EntryNotices';
import { EntryPaneHint } from '../entry/EntryPaneHint';
import type { EntryScreenKind } from '../entry/EntryScreen';
import { useNavSelection } from './navSelection';
// The pane's own look is needed before the editor's code arrives.
import '../entry/entry.css';

// The editor (CodeMirror and its parsers, about 600 KB) is loaded on demand.
// Once it is here, a hidden editor is made and dropped while the page is idle,
// so the first entry opened does not also pay for the editor's first use.
const EntryPane = lazy(() =>
  import('../entry/EntryPane').then((m) => {
    void m.warmUpEditorWhenIdle();
    return { default: m.EntryPane };
  }),
);
const EntryScreen = lazy(() => import('../entry/EntryScreen').then((m) => ({ default: m.EntryScreen })));
// The editor's code and its warm-up hold about 20 MB of the page's memory, so
// a window nobody touches after start does not load them. The first sign of a
// user about to open an entry loads them: a pointer moving over the window, a
// press, a key, a wheel or a touch (or an entry being selected). They never
// load before the first list page is drawn, or before this long when no list
// shows, so that page does not wait for them.
const EDITOR_CODE_LATEST_MS = 1500;
const SIGNS_OF_USE = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart'] as const;
let editorCodeWanted = false;

/** Calls `then` once, at the first sign of use of the window; returns the cancel. */
function onFirstSignOfUse(then: () => void): () => void {
  const options = { capture: true, passive: true } as const;
  const stop = () => SIGNS_OF_USE.forEach((type) => window.removeEventListener(type, used, options));
  function used() {
    stop();
    then();
  }
  SIGNS_OF_USE.forEach((type) => window.addEventListener(type, used, options));
  return stop;
}

/** False until the window is used after the first list page, or an entry is selected. */
function useEditorCodeWanted(entrySelected: boolean): boolean {
  const [wanted, setWanted] = useState(editorCodeWanted);
  useEffect(() => {
    if (wanted) return;
    let stopWatching = () => {};
    const cancelWait = afterStartupMark('first list page', EDITOR_CODE_LATEST_MS, () => {
      stopWatching = onFirstSignOfUse(() => {
        editorCodeWanted = true;
        setWanted(true);
      });
    });
    return () => {
      cancelWait();
      stopWatching();
    };
  }, [wanted]);
  if (entrySelected) editorCodeWanted = true;
  return wanted || entrySelected;
}

/** What the pane shows while the editor's code is not here: the loading entry, or the same hint the pane shows with nothing selected. */
function EditorCodeLoading({ entrySelected }: { entrySelected: boolean }) {
  if (entrySelected) return <EditorSkeleton />;
  return <EntryPaneHint />;
}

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
  const codeWanted = useEditorCodeWanted(entryId !== null);
  const clear = () => nav.setSelectedEntryId(null);
  const screen: EntryScreenKind = nav.section === 'journal' || nav.section === 'pinned' || nav.section === 'trash' ? nav.section : 'notes';

  const loading = <EditorCodeLoading entrySelected={entryId !== null} />;
  const editor = !codeWanted ? (
    !narrow && loading
  ) : (
    <Suspense fallback={!narrow || entryId ? loading : null}>
      {narrow ? (
        entryId && <EntryScreen entryId={entryId} screen={screen} onBack={clear} />
      ) : (
        <EntryPane entryId={entryId} section={nav.section} onClearSelection={clear} onChangeIcon={setIconFor} />
      )}
    </Suspense>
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
