import { useState } from 'react';
import { confirm } from '../platform/confirmService';
import { useAuth } from './sessionService';

/** `prepare` writes and sends pending work before the question and returns the question's text. */
export interface SignOutButtonProps {
  prepare?: () => Promise<string>;
  className?: string;
}

/**
 * Asks first, then signs out and wipes this device. The route gate then
 * returns to the welcome screen (desktop) or the landing page (browser).
 */
export function SignOutButton({ prepare, className }: SignOutButtonProps = {}) {
  const { signOut } = useAuth();
  const [busy, setBusy] = useState(false);
  const onClick = async () => {
    let message = 'Your local entries will be cleared and sync will stop.';
    if (prepare) {
      setBusy(true);
      try {
        message = await prepare();
      } catch (error) {
        console.error('[auth] preparing sign-out failed', error);
      } finally {
        setBusy(false);
      }
    }
    const accepted = await confirm({
      title: 'Sign out?',
      message,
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
