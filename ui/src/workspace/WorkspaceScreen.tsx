import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { useAppStore } from '../shell/appStore';
import { SignOutButton } from '../identity/SignOutButton';
import { EntryListPane } from './lists/EntryListPane';
import { JournalListScreen, NotesListScreen, PinnedListScreen, TrashListScreen } from './lists/ListScreens';
import { NavigationPane } from './lists/NavigationPane';
import { useTrashPurge } from './lists/trashPurge';
import './lists/lists.css';

function useWide(): boolean {
  const query = '(min-width: 768px)';
  const [wide, setWide] = useState(() => window.matchMedia(query).matches);
  useEffect(() => {
    const list = window.matchMedia(query);
    const onChange = () => setWide(list.matches);
    list.addEventListener('change', onChange);
    return () => list.removeEventListener('change', onChange);
  }, []);
  return wide;
}

/**
 * The workspace: navigation and entry list beside the entry pane in a wide
 * window, one list screen per section in a narrow one.
 */
export function WorkspaceScreen({ section }: { section: string }) {
  const isDbReady = useAppStore((s) => s.isDbReady);
  const dbError = useAppStore((s) => s.dbError);
  const initDb = useAppStore((s) => s.initDb);
  const navigate = useNavigate();
  const wide = useWide();
  useTrashPurge();

  if (dbError !== null) {
    return (
      <main role="alert" style={{ padding: 24 }}>
        <p>{dbError}</p>
        <button type="button" onClick={() => void initDb()} aria-label="Try again">
          Try Again
        </button>
      </main>
    );
  }
  if (section === 'settings') {
    return (
      <main data-section={section} style={{ padding: 24 }}>
        <h1 style={{ fontSize: 24, fontWeight: 600, margin: '0 0 12px' }}>Settings</h1>
        <SignOutButton />
      </main>
    );
  }
  if (!wide) {
    if (section === 'notes') return <NotesListScreen />;
    if (section === 'pinned') return <PinnedListScreen />;
    if (section === 'trash') return <TrashListScreen />;
    return <JournalListScreen />;
  }
  return (
    <div data-section={section} style={{ display: 'flex', height: '100vh' }}>
      <div style={{ width: 220, flex: 'none', borderRight: '1px solid var(--velliq-border)' }}>
        <NavigationPane onOpenSettings={() => navigate('/settings')} />
      </div>
      <div style={{ width: 300, flex: 'none', borderRight: '1px solid var(--velliq-border)' }}>{isDbReady && <EntryListPane />}</div>
      <div style={{ flex: 1 }} />
    </div>
  );
}
