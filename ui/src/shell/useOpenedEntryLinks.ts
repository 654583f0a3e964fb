import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { subscribeOpenedLinks } from '../platform/openedLinks';
import { useAppStore } from './appStore';
import { openEntry, parseEntryLink, UNKNOWN_LINK_TOAST } from './entryLinks';
import { emitToast } from './toastBus';

/**
 * Opens the entries of the `velliq://note/…` links the desktop program hands
 * over. A link in any other form opens nothing and shows a toast at once; a
 * well-formed one waits until the local database is open (after sign-in and
 * unlock), then shows its entry. When several arrive before that, the last wins.
 */
export function useOpenedEntryLinks(): void {
  const navigate = useNavigate();
  const isDbReady = useAppStore((s) => s.isDbReady);
  // An object per arrival, so the same link opened twice is followed twice.
  const [pending, setPending] = useState<{ id: string } | null>(null);

  useEffect(
    () =>
      subscribeOpenedLinks((link) => {
        const id = parseEntryLink(link);
        if (id === null) emitToast(UNKNOWN_LINK_TOAST);
        else setPending({ id });
      }),
    [],
  );

  useEffect(() => {
    if (pending === null || !isDbReady) return;
    let current = true;
    void openEntry(pending.id, {
      // The repository loads with the workspace; the first paint does not carry it.
      getEntry: async (id) => (await import('../store/entries')).getEntryById(id),
      navigate: (address) => {
        if (current) navigate(address);
      },
      toast: (toast) => {
        if (current) emitToast(toast);
      },
    }).finally(() => {
      if (current) setPending(null);
    });
    return () => {
      current = false;
    };
  }, [pending, isDbReady, navigate]);
}
