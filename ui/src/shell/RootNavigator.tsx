import { lazy, Suspense, useEffect, useState, type ComponentProps, type ReactNode } from 'react';
import { Navigate, Route, Routes, useLocation, useNavigate, useNavigationType, useParams } from 'react-router';
import { isNativeHost } from '../platform/hostBridge';
import { startAutoLockWatcher } from '../identity/autoLock';
import { clearMasterKey } from '../identity/keyStore';
import { useAppStore } from './appStore';
import { useAuthView } from './authView';
import { routeGateRedirect, pathSegments } from './routeGate';
import { useFontVariables } from '../workspace/theme/fontVariables';
import type { AccountView } from '../workspace/settings/SettingsBody';
import { useOpenedEntryLinks } from './useOpenedEntryLinks';
import { ToastHost } from './ToastHost';
import { ConfirmHost } from './ConfirmHost';
import { NotFoundScreen } from './NotFoundScreen';
import { LandingPage } from './pages/LandingPage';
import { LegalPage, LEGAL_PAGES } from './pages/LegalPage';
import { DownloadPage } from './pages/DownloadPage';
import { SearchOverlays, useSearchIndexWatch } from './SearchOverlays';
import { clearSearchIndex } from '../workspace/search/searchIndex';
import { loadedWorkspaceCode, loadWorkspaceCode, startLoadingWorkspaceCode } from './workspaceCode';

// Screens behind the gate load on demand so the first paint carries only the shell.
const WelcomeScreen = lazy(() => import('../identity/screens/WelcomeScreen').then((m) => ({ default: m.WelcomeScreen })));
const LoginScreen = lazy(() => import('../identity/screens/LoginScreen').then((m) => ({ default: m.LoginScreen })));
const ConfirmedScreen = lazy(() => import('../identity/screens/ConfirmedScreen').then((m) => ({ default: m.ConfirmedScreen })));
const MasterKeyScreen = lazy(() => import('../identity/screens/MasterKeyScreen').then((m) => ({ default: m.MasterKeyScreen })));
const RecoveryScreen = lazy(() => import('../identity/screens/RecoveryScreen').then((m) => ({ default: m.RecoveryScreen })));

type WorkspaceModule = typeof import('../workspace/WorkspaceScreen');

/**
 * The workspace's code, once it is here; starts its load on first use. A
 * load that fails is thrown while rendering, so the error boundary shows it
 * as it shows any screen whose code could not be loaded.
 */
function useWorkspaceCode(): WorkspaceModule | null {
  const [code, setCode] = useState(() => loadedWorkspaceCode());
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  if (failure) throw failure.error;
  // Started while rendering, as a lazy screen's load is; its outcome is taken by the effect below.
  if (!code) void loadWorkspaceCode().catch(() => undefined);
  useEffect(() => {
    if (code) return;
    let current = true;
    loadWorkspaceCode().then(
      (m) => current && setCode(m),
      (error: unknown) => current && setFailure({ error }),
    );
    return () => {
      current = false;
    };
  }, [code]);
  return code;
}

/**
 * The workspace, drawn as soon as its code is here (nothing before). It is not
 * a suspense boundary's content on purpose: once a boundary has shown its
 * fallback, React holds back the content's reveal for up to 300 ms, which at
 * start would all be added to the first list page.
 */
function WorkspaceRoute(props: ComponentProps<WorkspaceModule['WorkspaceScreen']>) {
  const code = useWorkspaceCode();
  return code ? <code.WorkspaceScreen {...props} /> : null;
}

/** The workspace sections, each its own address. */
export const WORKSPACE_SECTIONS = ['journal', 'notes', 'pinned', 'others', 'trash', 'settings'] as const;

const APP_CHROME_CLASS = 'velliq-app-chrome';

function IndexRoute() {
  return isNativeHost ? <Navigate to="/welcome" replace /> : <LandingPage />;
}

function LegalRoute() {
  const { page } = useParams();
  return page && page in LEGAL_PAGES ? <LegalPage page={page as keyof typeof LEGAL_PAGES} /> : <NotFoundScreen />;
}

function Lazy({ children }: { children: ReactNode }) {
  return <Suspense fallback={null}>{children}</Suspense>;
}

/**
 * Sends the user where the session and the held key allow, always replacing
 * the history entry. Returns where the user is headed and whether a move
 * there is pending: while it is, the screen the user may not see is never
 * drawn, not even for one frame.
 */
function useRouteGate(hasSession: boolean, loading: boolean, hasMasterKey: boolean): { moving: boolean; headedTo: string } {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const target = routeGateRedirect({ loading, hasSession, hasMasterKey, pathname, nativeHost: isNativeHost });
  useEffect(() => {
    if (target !== null) navigate(target, { replace: true });
  }, [target, navigate]);
  return { moving: target !== null, headedTo: target ?? pathname };
}

/**
 * Starts loading the workspace's code in the render that finds the page
 * unlocked and headed for a workspace section, so the load runs while the
 * gate's move is still being drawn instead of after it. A failed load is
 * left to the workspace route, which loads again and shows the failure.
 */
function useWorkspaceCodeWhenHeadedThere(unlocked: boolean, headedTo: string): void {
  if (unlocked && screenGroup(headedTo) === 'workspace') startLoadingWorkspaceCode();
}

/** The body class that turns on the application's scroll bars, off on public pages. */
function useAppChromeClass(): void {
  const { pathname } = useLocation();
  const first = pathSegments(pathname)[0];
  const inApp = first !== undefined && first !== 'legal' && first !== 'download';
  useEffect(() => {
    document.body.classList.toggle(APP_CHROME_CLASS, inApp);
  }, [inApp]);
  useEffect(() => () => document.body.classList.remove(APP_CHROME_CLASS), []);
}

/**
 * While signed in with the key: open the local database and, in a browser,
 * forget the key after a long idle period.
 */
function useUnlockedServices(unlocked: boolean, hasSession: boolean, loading: boolean, hasMasterKey: boolean): void {
  const initDb = useAppStore((s) => s.initDb);
  useEffect(() => {
    if (unlocked) void initDb();
  }, [unlocked, hasSession, loading, hasMasterKey, initDb]);

  useEffect(() => {
    if (!unlocked) return;
    const watcher = startAutoLockWatcher(() => {
      clearSearchIndex();
      useAppStore.getState().setMasterKey(null);
      clearMasterKey().catch((error) => console.error('[autoLock] clearMasterKey failed', error));
    });
    return () => watcher.stop();
  }, [unlocked]);
}

/**
 * True while a desktop start with a key in the keychain is still restoring
 * its session: a signed-in start, so the sign-in screens the address leads
 * to meanwhile would only flash before the gate moves on (and their code and
 * drawing would delay the workspace). Until the keychain has answered, the
 * start is taken to be signed in; a start without a key draws the sign-in
 * screens as soon as that is known, as it always did.
 */
function useSignedInStartRestoring(storedKey: Promise<boolean> | null, loading: boolean): boolean {
  const [answer, setAnswer] = useState<'asking' | 'stored' | 'none'>(storedKey ? 'asking' : 'none');
  useEffect(() => {
    if (!storedKey) return;
    let current = true;
    // The key store's start-up read never rejects: an unreadable keychain answers "no key".
    void storedKey.then((stored) => {
      if (current) setAnswer(stored ? 'stored' : 'none');
    });
    return () => {
      current = false;
    };
  }, [storedKey]);
  return loading && answer !== 'none';
}

/** Which screen group an address belongs to: the workspace sections share one. */
function screenGroup(pathname: string): string {
  const first = pathSegments(pathname)[0] ?? '';
  return (WORKSPACE_SECTIONS as readonly string[]).includes(first) ? 'workspace' : first;
}

/**
 * The root stack: paints the page background behind every screen and slides
 * a pushed screen in from the right (replacements and back steps just appear).
 */
function RootStack({ children }: { children: ReactNode }) {
  const { pathname } = useLocation();
  const pushed = useNavigationType() === 'PUSH';
  return (
    <div key={screenGroup(pathname)} className={pushed ? 'velliq-screen velliq-screen-pushed' : 'velliq-screen'}>
      {children}
    </div>
  );
}

/**
 * The root of every screen: the route table, the gate and the global overlays.
 * `storedKey` is the desktop's start-up answer of whether the keychain holds a
 * key (null in a browser).
 */
export function RootNavigator({ storedKey = null }: { storedKey?: Promise<boolean> | null }) {
  const { session, loading } = useAuthView();
  const hasMasterKey = useAppStore((s) => s.hasMasterKey);
  const hasSession = Boolean(session);
  const { moving, headedTo } = useRouteGate(hasSession, loading, hasMasterKey);
  const restoring = useSignedInStartRestoring(storedKey, loading);
  const unlocked = !loading && hasSession && hasMasterKey;
  useWorkspaceCodeWhenHeadedThere(unlocked, headedTo);
  useAppChromeClass();
  useUnlockedServices(unlocked, hasSession, loading, hasMasterKey);
  useFontVariables();
  const email = (session as { user?: { email?: unknown } } | null)?.user?.email;
  const account: AccountView = { email: typeof email === 'string' ? email : null };
  useOpenedEntryLinks();
  useSearchIndexWatch();

  return (
    <>
      {!moving && !restoring && (
        <RootStack>
          <Routes>
            <Route index element={<IndexRoute />} />
            <Route
              path="welcome"
              element={
                <Lazy>
                  <WelcomeScreen />
                </Lazy>
              }
            />
            <Route
              path="login"
              element={
                <Lazy>
                  <LoginScreen />
                </Lazy>
              }
            />
            <Route
              path="confirmed"
              element={
                <Lazy>
                  <ConfirmedScreen />
                </Lazy>
              }
            />
            <Route
              path="masterkey"
              element={
                <Lazy>
                  <MasterKeyScreen />
                </Lazy>
              }
            />
            <Route
              path="recovery"
              element={
                <Lazy>
                  <RecoveryScreen />
                </Lazy>
              }
            />
            {WORKSPACE_SECTIONS.map((section) => (
              <Route
                key={section}
                path={section}
                element={
                  section === 'others' ? (
                    // "Others" is a menu on narrow windows, not a place: its address leads to Notes.
                    <Navigate to="/notes" replace />
                  ) : (
                    <WorkspaceRoute section={section} account={account} />
                  )
                }
              />
            ))}
            <Route path="legal/:page" element={<LegalRoute />} />
            <Route path="download" element={<DownloadPage />} />
            <Route path="*" element={<NotFoundScreen />} />
          </Routes>
        </RootStack>
      )}
      <ToastHost />
      <ConfirmHost />
      <SearchOverlays />
    </>
  );
}
