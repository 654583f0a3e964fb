import { lazy, Suspense } from 'react';
import type { AccountView } from './SettingsBody';

// Settings (with import and export and their compression code) is loaded the
// first time it is shown, so a start that shows a list never parses it.
const SettingsBody = lazy(() => import('./SettingsBody').then((m) => ({ default: m.SettingsBody })));

/**
 * The Settings column, its code loaded on first show: nothing is drawn until
 * it is in, and a load that fails reaches the nearest error boundary, as any
 * screen's does.
 */
export function SettingsBodyOnDemand({ account }: { account: AccountView }) {
  return (
    <Suspense fallback={null}>
      <SettingsBody account={account} />
    </Suspense>
  );
}
