// Where an entry opens, the gate shows the conflict resolver in place of the
// editor while the entry is in conflict, and keeps it up while its undo
// notice is showing after a resolution.
import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { getEntryById, getEntryStamp } from '../store/entries/entryReads';
import type { EntryRow } from '../store/entries/entryRow';
import type { ConflictResolverProps } from './ConflictResolver';

// The resolver and its line diff are loaded the first time an entry in
// conflict is opened: most opens never need them.
const ConflictResolver = lazy(() => import('./ConflictResolver').then((m) => ({ default: m.ConflictResolver })));

/** The gate's inputs: the entry to watch, a reload signal, and what the resolver needs. */
export interface ConflictGateProps extends Omit<ConflictResolverProps, 'entry' | 'onResolved' | 'onNoticeChange'> {
  entryId: string;
  /** Any change of this value reloads the entry (the application's sync counter). */
  reloadKey?: unknown;
  /** Called after a resolution or undo, besides the gate's own reload. */
  onResolved?(): void;
  /** What shows while the entry is not in conflict (the editor). */
  children?: ReactNode;
}

/** Shows `children`, or the resolver while the entry is in conflict or its undo notice is up. */
export function ConflictGate({ entryId, reloadKey, onResolved, children, ...resolverProps }: ConflictGateProps) {
  const [entry, setEntry] = useState<EntryRow | null>(null);
  const [noticeShown, setNoticeShown] = useState(false);
  const [reloads, setReloads] = useState(0);

  const noticeShownNow = useRef(noticeShown);
  noticeShownNow.current = noticeShown;

  useEffect(() => {
    let live = true;
    // The whole row (with its sealed text, which may be large) is read only when the
    // resolver needs it; after an ordinary save the status alone answers.
    const load = async () => {
      const stamp = await getEntryStamp(entryId);
      if (!live) return;
      if (!stamp) {
        setEntry(null);
        return;
      }
      if (stamp.sync_status !== 'conflict' && !noticeShownNow.current) {
        // Out of conflict: the row already held (if any) learns the new stamp.
        setEntry((held) => (held?.id === entryId ? { ...held, ...stamp } : null));
        return;
      }
      const row = await getEntryById(entryId);
      if (live) setEntry(row);
    };
    load().catch((error) => console.error('Conflict gate load failed:', error));
    return () => {
      live = false;
    };
  }, [entryId, reloadKey, reloads]);

  const resolved = useCallback(() => {
    setReloads((n) => n + 1);
    onResolved?.();
  }, [onResolved]);

  const inConflict = entry?.id === entryId && entry.sync_status === 'conflict';
  if (entry && entry.id === entryId && (inConflict || noticeShown)) {
    return (
      <Suspense fallback={null}>
        <ConflictResolver {...resolverProps} entry={entry} onResolved={resolved} onNoticeChange={setNoticeShown} />
      </Suspense>
    );
  }
  return <>{children}</>;
}
