import './syncIndicator.css';
import { useNavigate } from 'react-router';
import { useAppStore } from '../shell/appStore';
import { getConflictEntries } from '../store/entries/syncRows';
import { useSyncErrorDetail } from './syncStatusDetail';

type Shown = 'idle' | 'syncing' | 'error' | 'offline' | 'conflict';

const LOOK: Record<Shown, { label: string; colour: string }> = {
  idle: { label: 'Synced', colour: 'var(--velliq-synced)' },
  syncing: { label: 'Syncing...', colour: 'var(--velliq-saving, var(--velliq-accent))' },
  error: { label: 'Sync error', colour: 'var(--velliq-destructive)' },
  offline: { label: 'Offline', colour: 'var(--velliq-muted)' },
  conflict: { label: 'Conflict - tap to resolve', colour: 'var(--velliq-destructive)' },
};

/** The status the control shows: a conflict count wins; a stale "conflict" status without conflicts reads as synced. */
export function shownSyncStatus(syncStatus: string, conflictCount: number): Shown {
  if (conflictCount > 0) return 'conflict';
  if (syncStatus === 'conflict') return 'idle';
  return (syncStatus in LOOK ? syncStatus : 'idle') as Shown;
}

/**
 * The sync status control: a dot and a label in the status colour (pulsing
 * while syncing or in conflict). Pressing it opens the latest conflict when
 * there is one, otherwise starts a sync now. A refused sync's reason is its tooltip.
 */
export function SyncIndicator({ onForceSync }: { onForceSync(): void }) {
  const syncStatus = useAppStore((s) => s.syncStatus);
  const conflictCount = useAppStore((s) => s.conflictCount);
  const detail = useSyncErrorDetail((s) => s.message);
  const navigate = useNavigate();
  const shown = shownSyncStatus(syncStatus, conflictCount);
  const { label, colour } = LOOK[shown];

  const press = async () => {
    if (shown !== 'conflict') {
      onForceSync();
      return;
    }
    try {
      const [latest] = await getConflictEntries();
      if (latest) navigate(`/${latest.entry_type === 'journal' ? 'journal' : 'notes'}?id=${encodeURIComponent(latest.id)}`);
    } catch (error) {
      console.error('Failed to load conflicts on tap:', error);
    }
  };

  return (
    <button
      type="button"
      className="velliq-sync-indicator"
      data-sync-status={shown}
      aria-label={`Sync status: ${label}`}
      title={shown === 'error' && detail ? detail : label}
      style={{ color: colour }}
      onClick={() => void press()}
    >
      <span
        className={`velliq-sync-dot${shown === 'syncing' || shown === 'conflict' ? ' velliq-sync-pulse' : ''}`}
        style={{ background: colour }}
        aria-hidden
      />
      <span>{label}</span>
    </button>
  );
}
