import { useEffect } from 'react';
import { Navigate, useLocation, useNavigate } from 'react-router';
import { useFeatures } from './features/FeatureProvider';
import { hiddenSurfaceRedirect } from './layout/sections';
import { useWideViewport } from './layout/useWideViewport';
import { WebLayout } from './layout/WebLayout';
import { NarrowLayout } from './layout/NarrowLayout';
import type { AccountView } from './settings/SettingsBody';
import { useTrashPurge } from './lists/trashPurge';
import { useRescuedTextRecovery } from './entry/useEntry';
import { useSync } from '../sync/useSync';
import { SyncIndicator } from '../sync/SyncIndicator';
import './workspace.css';
import './lists/lists.css';

/**
 * The workspace at every section address: the three panes from 768 px up,
 * one screen with a tab bar below that. The address alone says what is
 * shown, so switching presentations by resizing keeps the place; an address
 * of a hidden surface moves to the other one.
 */
export function WorkspaceScreen({ section, account }: { section: string; account: AccountView }) {
  const wide = useWideViewport();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const loaded = useFeatures().loaded;
  const journalEnabled = useFeatures().journalEnabled;
  const notesEnabled = useFeatures().notesEnabled;
  const redirect = loaded ? hiddenSurfaceRedirect(pathname, journalEnabled, notesEnabled) : null;
  useTrashPurge();
  // Text sealed away when the page went before its save landed is written back once.
  useRescuedTextRecovery();
  // The one sync scheduler of the workspace, whichever presentation is drawn.
  const { forceSync } = useSync();
  const syncIndicator = <SyncIndicator onForceSync={forceSync} />;

  useEffect(() => {
    if (redirect !== null) void navigate(redirect, { replace: true });
  }, [redirect, navigate]);

  if (section === 'others') return <Navigate to="/notes" replace />;
  if (!loaded || redirect !== null) return null;
  return wide ? (
    <WebLayout account={account} syncIndicator={syncIndicator} />
  ) : (
    <NarrowLayout account={account} syncIndicator={syncIndicator} />
  );
}
