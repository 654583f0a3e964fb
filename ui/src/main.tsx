import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { isNativeHost } from './platform/hostBridge';
import { setUpPage } from './shell/pageSetup';
import { useAppStore } from './shell/appStore';
import { ErrorBoundary } from './shell/ErrorBoundary';
import { ThemeProvider } from './shell/ThemeProvider';
import { RootNavigator } from './shell/RootNavigator';
import { ShellFeatureProvider } from './shell/ShellFeatureProvider';
import { AuthSourceContext, type UseAuthView } from './shell/authView';
import { useAuth } from './identity/sessionService';
import { getSupabase } from './identity/backendClient';
import { configureSync } from './sync/syncContext';
import { askAboutOrphanedEntries, setOrphanedEntryHandler } from './sync/orphanedEntries';
import { confirm } from './shell/confirmService';
import { markStartup } from './platform/startupTrace';
import { reportStartupOnFirstList } from './shell/startupReport';
import { startReadingStoredKey } from './identity/keyStore';
import { loadCipher } from './store/cipher';
import { getDb } from './store/database';
import { armFirstPageFirst } from './store/firstPageFirst';
import { useAppState } from './store/appState';
import { readFirstPageAhead } from './workspace/lists/firstPageAhead';
import { startListReader } from './workspace/lists/startList';
import { fetchWorkspaceCodeAhead } from './shell/workspaceCode';
import './shell/overlays.css';

markStartup('script start');
reportStartupOnFirstList({ print: isNativeHost });
// The rows on screen are read before the tag index, tag tree and trash purge.
armFirstPageFirst();
// Whether the keychain holds a key (desktop only): a signed-in start.
const storedKey = isNativeHost ? startReadingStoredKey() : null;
if (storedKey) {
  // The keychain round trip and the cipher's load each take hundreds of
  // milliseconds; started here they overlap the session restore and the
  // first render instead of following them. Both are needed before the
  // first list page of a signed-in start.
  // With a key in the keychain the workspace will open the database: opening
  // and migrating it now lets the host's statements run while the page is
  // still loading its scripts. Without a key nothing is opened before sign-in.
  // Once it is open, the first page of the list this start will show is
  // read while the workspace's code loads and renders; the list takes it.
  storedKey
    .then((keyStored) => (keyStored ? getDb() : null))
    .then((db) => {
      if (!db) return;
      const { notesSortKey, notesSortDir } = useAppState.getState();
      readFirstPageAhead(startListReader(window.location.pathname, window.location.search, notesSortKey, notesSortDir));
    })
    .catch((error) => console.error('[startup] opening the database early failed', error));
  loadCipher().catch((error) => console.error('[startup] loading the cipher early failed', error));
  // A signed-in start shows the workspace next: its files are fetched while
  // the session is restored, and run only when the workspace is drawn.
  // They are asked for once the backend client is made, so they never hold
  // up the client's own files, which the session restore waits for.
  storedKey
    .then((keyStored) => (keyStored ? getSupabase() : null))
    .then((client) => client && fetchWorkspaceCodeAhead())
    .catch((error) => console.error('[startup] fetching the workspace code early failed', error));
}

setUpPage({
  nativeHost: isNativeHost,
  toggleSearch: () => {
    const { searchOpen, setSearchOpen } = useAppStore.getState();
    setSearchOpen(!searchOpen);
  },
});

// The sync engine reaches the backend through the shared client and reads the held key.
configureSync({ getClient: getSupabase, getMasterKey: () => useAppStore.getState().masterKey });
// An entry deleted elsewhere while this device held unsynced changes: the user decides.
setOrphanedEntryHandler(askAboutOrphanedEntries((question) => confirm(question)));

/** The session service the root reads (test builds drive it from the test hook). */
async function chooseAuthSource(): Promise<{ source: UseAuthView; wrap(children: ReactNode): ReactNode }> {
  if (import.meta.env.MODE === 'test') {
    const seam = await import('./shell/testSeam');
    const { NavigateCapture, navigateRef } = await import('./shell/testNavigate');
    seam.installTestSeam(navigateRef);
    return {
      source: seam.useTestAuthView,
      wrap: (children) => (
        <>
          <NavigateCapture />
          {children}
        </>
      ),
    };
  }
  return { source: useAuth, wrap: (children) => children };
}

const { source, wrap } = await chooseAuthSource();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <ThemeProvider>
        <ShellFeatureProvider>
          <AuthSourceContext.Provider value={source}>
            <BrowserRouter>{wrap(<RootNavigator storedKey={storedKey} />)}</BrowserRouter>
          </AuthSourceContext.Provider>
        </ShellFeatureProvider>
      </ThemeProvider>
    </ErrorBoundary>
  </StrictMode>,
);
