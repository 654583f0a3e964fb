// Where an entry opens, the gate shows the conflict resolver in place of the
// editor while the entry is in conflict, and keeps it up while its undo
// notice is showing after a resolution.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { getEntryById } from '../store/entries/entryReads';
import type { EntryRow } from '../store/entries/entryRow';
import { ConflictResolver, type ConflictResolverProps } from './ConflictResolver';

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

  useEffect(() => {
    let live = true;
    getEntryById(entryId)
      .then((row) => live && setEntry(row))
      .catch((error) => console.error('Conflict gate load failed:', error));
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
    return <ConflictResolver {...resolverProps} entry={entry} onResolved={resolved} onNoticeChange={setNoticeShown} />;
  }
  return <>{children}</>;
}
