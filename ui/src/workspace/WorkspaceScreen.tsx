import { useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useAppStore } from '../shell/appStore';
import { SignOutButton } from '../identity/SignOutButton';
import { EntryPane } from './entry/EntryPane';
import { EntryScreen, type EntryScreenKind } from './entry/EntryScreen';
import { useRescuedTextRecovery } from './entry/useEntry';

const WIDE_LAYOUT_MIN_WIDTH = 768;

function useWideLayout(): boolean {
  const [wide, setWide] = useState(() => window.innerWidth >= WIDE_LAYOUT_MIN_WIDTH);
  useEffect(() => {
    const onResize = () => setWide(window.innerWidth >= WIDE_LAYOUT_MIN_WIDTH);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return wide;
}

/** The open entry while the panes are being built: the address's ?id= shows it, wide or narrow. */
function OpenEntry({ section, entryId }: { section: string; entryId: string }) {
  const navigate = useNavigate();
  const wide = useWideLayout();
  const clear = () => navigate(`/${section}`);
  if (wide) {
    return (
      <div style={{ position: 'fixed', inset: 0 }}>
        <EntryPane entryId={entryId} section={section} onClearSelection={clear} />
      </div>
    );
  }
  const screen: EntryScreenKind = section === 'journal' || section === 'pinned' || section === 'trash' ? section : 'notes';
  return (
    <div style={{ position: 'fixed', inset: 0 }}>
      <EntryScreen entryId={entryId} screen={screen} onBack={clear} />
    </div>
  );
}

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
  const entryId = new URLSearchParams(useLocation().search).get('id');
  useRescuedTextRecovery();

  if (entryId && isDbReady) return <OpenEntry section={section} entryId={entryId} />;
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
      {section === 'settings' && <SignOutButton />}
    </main>
  );
}
