import { useState } from 'react';
import { confirm } from '../platform/confirmService';
import { useAuth } from './sessionService';

/**
 * Asks first, then signs out and wipes this device. The route gate then
 * returns to the welcome screen (desktop) or the landing page (browser).
 */
export function SignOutButton({ className }: { className?: string }) {
  const { signOut } = useAuth();
  const [busy, setBusy] = useState(false);
  const onClick = async () => {
    const accepted = await confirm({
      title: 'Sign out?',
      message: 'Your local entries will be cleared and sync will stop.',
      confirmLabel: 'Sign out',
      destructive: true,
    });
    if (!accepted) return;
    setBusy(true);
    try {
      await signOut();
    } catch (error) {
      console.error('[auth] signOut failed', error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <button type="button" className={className} data-action="sign-out" disabled={busy} onClick={() => void onClick()}>
      Sign out
    </button>
  );
}
