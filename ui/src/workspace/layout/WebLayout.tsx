import { useEffect, useRef, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useAppState } from '../../store/appState';
import { useLayoutStore } from './paneSizes';
import { useNavSelection } from './navSelection';
import { PaneDivider } from './PaneDivider';
import { RestorePaneFab } from './RestorePaneFab';
import { SkeletonWebLayout } from './Skeletons';
import { NavigationPane } from '../lists/NavigationPane';
import { EntryListPane } from '../lists/EntryListPane';
import { useFeatures } from '../features/FeatureProvider';
import { EntryPaneSlot } from './EntryPaneSlot';
import { SettingsPanel } from '../settings/SettingsPanel';
import type { AccountView } from '../settings/SettingsBody';

/** Drag handling for one divider: the width at press plus the distance moved. */
function useDividerDrag(read: () => number, apply: (width: number) => void) {
  const start = useRef(0);
  return { onDragStart: () => (start.current = read()), onDrag: (dx: number) => apply(start.current + dx) };
}

/** The wide presentation: navigation pane, list pane and entry pane side by side. */
export function WebLayout({ account, syncIndicator }: { account: AccountView; syncIndicator?: ReactNode }) {
  const isDbReady = useAppState((s) => s.isDbReady);
  const dbError = useAppState((s) => s.dbError);
  const initDb = useAppState((s) => s.initDb);
  const layout = useLayoutStore();
  const nav = useNavSelection();
  const navigate = useNavigate();
  const journalShown = useFeatures().journalEnabled;
  const notesShown = useFeatures().notesEnabled;

  useEffect(() => {
    useLayoutStore.getState().loadPersistedWidths();
  }, []);

  const left = useDividerDrag(() => useLayoutStore.getState().leftPaneWidth, layout.setLeftPaneWidth);
  const middle = useDividerDrag(() => useLayoutStore.getState().middlePaneWidth, layout.setMiddlePaneWidth);

  if (dbError !== null) {
    return (
      <div className="velliq-centered" role="alert">
        <p>{dbError}</p>
        <button type="button" className="velliq-button velliq-button-accent" aria-label="Try again" onClick={() => void initDb()}>
          Try Again
        </button>
      </div>
    );
  }
  if (!isDbReady) return <SkeletonWebLayout />;

  return (
    <div className="velliq-web-layout">
      {!layout.leftCollapsed && (
        <>
          <div className="velliq-pane" style={{ width: layout.leftPaneWidth }} data-pane="navigation">
            <NavigationPane
              onCollapse={layout.collapseLeft}
              onOpenSettings={() => void navigate('/settings')}
              journalShown={journalShown}
              syncIndicator={syncIndicator}
              notesShown={notesShown}
            />
          </div>
          <PaneDivider label="Resize sidebar" {...left} onDoubleClick={layout.collapseLeft} />
        </>
      )}
      {!layout.middleCollapsed && (
        <>
          <div className="velliq-pane" style={{ width: layout.middlePaneWidth }} data-pane="list">
            <EntryListPane
              onCollapseList={() => {
                layout.collapseLeft();
                useLayoutStore.getState().collapseMiddle();
              }}
            />
          </div>
          <PaneDivider
            label="Resize list"
            {...middle}
            onDoubleClick={() => {
              layout.collapseLeft();
              useLayoutStore.getState().collapseMiddle();
            }}
          />
        </>
      )}
      <div className="velliq-pane velliq-pane-fill" data-pane="entry">
        {nav.section === 'settings' ? <SettingsPanel account={account} /> : <EntryPaneSlot entryId={nav.selectedEntryId} />}
      </div>
      {(layout.leftCollapsed || layout.middleCollapsed) && (
        <RestorePaneFab onPress={() => (useLayoutStore.getState().middleCollapsed ? layout.expandMiddle() : layout.expandLeft())} />
      )}
    </div>
  );
}
