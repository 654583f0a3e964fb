import type { ReactNode } from 'react';
import { useAppState } from '../../store/appState';
import { useFeatures } from '../features/FeatureProvider';
import { useNavSelection, type Section } from './navSelection';
import { OTHERS_ICON, SECTION_INFO } from './sections';
import { JournalListScreen, NotesListScreen, PinnedListScreen, TrashListScreen } from '../lists/ListScreens';
import { EntryPaneSlot } from './EntryPaneSlot';
import { SkeletonList } from './Skeletons';
import type { AccountView } from '../settings/SettingsBody';
import { SettingsBodyOnDemand } from '../settings/SettingsBodyOnDemand';

function TabButton({
  label,
  icon: Icon,
  focused,
  onPress,
}: {
  label: string;
  icon: typeof OTHERS_ICON;
  focused: boolean;
  onPress(): void;
}) {
  return (
    <button type="button" role="tab" aria-selected={focused} className="velliq-tab" onClick={onPress}>
      <Icon size={20} aria-hidden />
      <span>{label}</span>
    </button>
  );
}

/**
 * The narrow presentation: one screen at a time with the tab bar at the
 * bottom. "Others" opens the More sheet instead of navigating; Trash and
 * Settings are reached from there.
 */
export function NarrowLayout({ account, syncIndicator }: { account: AccountView; syncIndicator?: ReactNode }) {
  const nav = useNavSelection();
  const isDbReady = useAppState((s) => s.isDbReady);
  const dbError = useAppState((s) => s.dbError);
  const initDb = useAppState((s) => s.initDb);
  const setOthersSheetOpen = useAppState((s) => s.setOthersSheetOpen);
  const journalEnabled = useFeatures().journalEnabled;
  const notesEnabled = useFeatures().notesEnabled;
  const tabs: Section[] = [...(journalEnabled ? ['journal' as const] : []), ...(notesEnabled ? ['notes' as const] : []), 'pinned'];

  let screen;
  if (dbError !== null) {
    screen = (
      <div className="velliq-centered" role="alert">
        <p>{dbError}</p>
        <button type="button" className="velliq-button velliq-button-accent" aria-label="Try again" onClick={() => void initDb()}>
          Try Again
        </button>
      </div>
    );
  } else if (nav.section === 'settings') {
    screen = (
      <section aria-label="Settings">
        <header className="velliq-pane-header">
          <h2>Settings</h2>
        </header>
        <SettingsBodyOnDemand account={account} />
      </section>
    );
  } else if (!isDbReady) screen = <SkeletonList />;
  else if (nav.selectedEntryId) screen = <EntryPaneSlot entryId={nav.selectedEntryId} narrow />;
  else if (nav.section === 'notes') screen = <NotesListScreen />;
  else if (nav.section === 'pinned') screen = <PinnedListScreen />;
  else if (nav.section === 'trash') screen = <TrashListScreen />;
  else screen = <JournalListScreen syncIndicator={syncIndicator} />;

  return (
    <div className="velliq-narrow-layout">
      <div className="velliq-narrow-screen">{screen}</div>
      <div role="tablist" aria-label="Sections" className="velliq-tab-bar">
        {tabs.map((id) => (
          <TabButton
            key={id}
            label={SECTION_INFO[id].title}
            icon={SECTION_INFO[id].icon}
            focused={nav.section === id}
            onPress={() => nav.setSection(id)}
          />
        ))}
        <TabButton
          label="Others"
          icon={OTHERS_ICON}
          focused={nav.section === 'trash' || nav.section === 'settings'}
          onPress={() => setOthersSheetOpen(true)}
        />
      </div>
    </div>
  );
}
