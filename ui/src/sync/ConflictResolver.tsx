// The conflict resolver: this device's text, the remote text and an editable
// merged text built block by block. A resolution can be undone for six
// seconds, and only while the entry is still exactly as the resolution left it.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { AlertTriangle } from 'lucide-react';
import { readEntryContent } from '../store/cipher';
import { getEntryById } from '../store/entries/entryReads';
import type { EntryRow } from '../store/entries/entryRow';
import { triggerSync } from '../store/entries/entryObservers';
import {
  getConflictCount,
  resolveConflictKeepMine,
  resolveConflictUseRemote,
  resolveConflictWithMerged,
  restoreConflictState,
} from '../store/entries/syncRows';
import { applyDecisions, buildHunks, countConflicts, defaultDecisions, type Hunk, type HunkDecision, type HunkDecisions } from './hunks';

/** How long the undo notice stays. */
export const UNDO_WINDOW_MS = 6000;
const WIDE_LAYOUT_PX = 900;

/** What the hosting screen hands the resolver. */
export interface ConflictResolverProps {
  /** The entry row in conflict. */
  entry: EntryRow;
  /** The loaded master key, or null (then "Save merged" is unavailable). */
  masterKey: Uint8Array | null;
  /** Called after a resolution and after an undo; the host reloads the entry. */
  onResolved(): void;
  /** Asks a yes/no question and waits for the answer (the confirmation service). */
  ask(message: string): Promise<boolean>;
  /** Receives the number of entries still in conflict after each change. */
  onConflictCount?(count: number): void;
  /** Told when the undo notice appears (true) and goes (false), so the host keeps the resolver up meanwhile. */
  onNoticeChange?(shown: boolean): void;
}

type Resolution = 'mine' | 'remote' | 'merged';
const NOTICE: Record<Resolution, string> = {
  mine: 'Kept your version.',
  remote: 'Replaced with remote version.',
  merged: 'Saved merged version.',
};

interface UndoNotice {
  kind: Resolution;
  snapshot: EntryRow;
  resolvedAt: string;
  expiresAt: number;
}

function openText(sealed: { encrypted_blob: string | null; nonce: string | null }, key: Uint8Array | null): string {
  if (!key || sealed.encrypted_blob === null || sealed.nonce === null) return '';
  try {
    return readEntryContent({ encrypted_blob: sealed.encrypted_blob, nonce: sealed.nonce }, key);
  } catch {
    return '';
  }
}

function useWideWindow(): boolean {
  const [wide, setWide] = useState(() => typeof window === 'undefined' || window.innerWidth >= WIDE_LAYOUT_PX);
  useEffect(() => {
    const update = () => setWide(window.innerWidth >= WIDE_LAYOUT_PX);
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return wide;
}

function subtitle(count: number): string {
  if (count === 0) return 'Both versions are identical. Save merged to clear the conflict.';
  return `${count} block${count === 1 ? '' : 's'} differ. Pick how to resolve each \u2014 or edit the merged result directly.`;
}

const mono: CSSProperties = {
  fontFamily: 'var(--velliq-font-mono, monospace)',
  fontSize: 13,
  lineHeight: 1.5,
  whiteSpace: 'pre-wrap',
  wordBreak: 'break-word',
};
const button: CSSProperties = {
  height: 32,
  padding: '0 12px',
  borderRadius: 8,
  border: '1px solid var(--velliq-border)',
  background: 'var(--velliq-surface)',
  color: 'var(--velliq-ink)',
  font: 'inherit',
  fontSize: 13,
  cursor: 'pointer',
};
const primary: CSSProperties = {
  ...button,
  border: 0,
  background: 'var(--velliq-accent)',
  color: 'var(--velliq-on-accent)',
  fontWeight: 600,
};

function Lines({ lines }: { lines: string[] }) {
  return (
    <>
      {lines.map((line, i) => (
        <div key={i}>{line === '' ? ' ' : line}</div>
      ))}
    </>
  );
}

function SideView({ hunks, side }: { hunks: Hunk[]; side: 'mine' | 'theirs' }) {
  const colour = side === 'mine' ? 'var(--velliq-destructive)' : 'var(--velliq-synced)';
  return (
    <div style={{ ...mono, padding: 12 }} data-side={side}>
      {hunks.map((hunk) =>
        hunk.kind === 'context' ? (
          <Lines key={hunk.id} lines={hunk.lines} />
        ) : (
          <div
            key={hunk.id}
            data-block={hunk.id}
            style={{ position: 'relative', borderLeft: `3px solid ${colour}`, padding: '2px 8px', margin: '2px 0', isolation: 'isolate' }}
          >
            <div aria-hidden style={{ position: 'absolute', inset: 0, background: colour, opacity: 0.12, zIndex: -1 }} />
            {hunk[side].length === 0 ? <i style={{ color: 'var(--velliq-muted)' }}>(empty)</i> : <Lines lines={hunk[side]} />}
          </div>
        ),
      )}
    </div>
  );
}

function Section({ label, open, onToggle, children }: { label: string; open: boolean; onToggle?: () => void; children: React.ReactNode }) {
  return (
    <section
      style={{
        border: '1px solid var(--velliq-border)',
        borderRadius: 12,
        background: 'var(--velliq-surface)',
        minWidth: 0,
        display: 'flex',
        flexDirection: 'column',
      }}
    >
      <header style={{ padding: '8px 12px', borderBottom: open ? '1px solid var(--velliq-border)' : 0, fontWeight: 600, fontSize: 13 }}>
        {onToggle ? (
          <button
            type="button"
            onClick={onToggle}
            aria-label={`Toggle ${label} pane`}
            aria-expanded={open}
            style={{ border: 0, background: 'none', color: 'inherit', font: 'inherit', padding: 0, cursor: 'pointer' }}
          >
            {open ? '\u25BE' : '\u25B8'} {label}
          </button>
        ) : (
          label
        )}
      </header>
      {open && <div style={{ overflow: 'auto', flex: 1 }}>{children}</div>}
    </section>
  );
}

/**
 * Shows an entry in conflict and resolves it: keep mine, use remote, or save
 * the merged text. After a resolution only the undo notice is shown; undo
 * writes the saved row back while the entry is unchanged since.
 */
export function ConflictResolver({ entry, masterKey, onResolved, ask, onConflictCount, onNoticeChange }: ConflictResolverProps) {
  const wide = useWideWindow();
  const mineText = useMemo(() => openText(entry, masterKey), [entry, masterKey]);
  const theirsText = useMemo(
    () => openText({ encrypted_blob: entry.conflict_remote_blob, nonce: entry.conflict_remote_nonce }, masterKey),
    [entry, masterKey],
  );
  const model = useMemo(() => buildHunks(mineText, theirsText), [mineText, theirsText]);
  const count = countConflicts(model);
  const [decisions, setDecisions] = useState<HunkDecisions>(() => defaultDecisions(model));
  const [merged, setMerged] = useState(() => applyDecisions(model, defaultDecisions(model)));
  const [edited, setEdited] = useState(false);
  const [notice, setNotice] = useState<UndoNotice | null>(null);
  const [busy, setBusy] = useState(false);
  const [mineOpen, setMineOpen] = useState(true);
  const [theirsOpen, setTheirsOpen] = useState(true);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    const fresh = defaultDecisions(model);
    setDecisions(fresh);
    setMerged(applyDecisions(model, fresh));
    setEdited(false);
    // Reset only when the entry or the shape of the conflict changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entry.id, count, mineText.length, theirsText.length]);

  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  useEffect(() => onNoticeChange?.(notice !== null), [notice, onNoticeChange]);

  const refreshCount = useCallback(async () => {
    try {
      onConflictCount?.(await getConflictCount());
    } catch {
      // The count is advisory; the next sync run reports it again.
    }
  }, [onConflictCount]);

  const pick = async (id: string, choice: HunkDecision) => {
    if (edited && !(await ask('Picking this option will replace your edits to the merged result. Continue?'))) return;
    const next = { ...decisions, [id]: choice };
    setDecisions(next);
    setMerged(applyDecisions(model, next));
    setEdited(false);
  };

  const resolve = async (kind: Resolution) => {
    if (busy) return;
    if (kind === 'merged' && !masterKey) return;
    setBusy(true);
    try {
      const snapshot =
        kind === 'mine'
          ? await resolveConflictKeepMine(entry.id)
          : kind === 'remote'
            ? await resolveConflictUseRemote(entry.id)
            : await resolveConflictWithMerged(entry.id, merged, masterKey!);
      if (!snapshot) return;
      const after = await getEntryById(entry.id);
      setNotice({ kind, snapshot, resolvedAt: after?.updated_at ?? '', expiresAt: Date.now() + UNDO_WINDOW_MS });
      await refreshCount();
      onResolved();
      triggerSync();
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setNotice((n) => (n && n.expiresAt <= Date.now() ? null : n)), UNDO_WINDOW_MS + 50);
    } catch (error) {
      console.error('Conflict resolution failed:', error);
    } finally {
      setBusy(false);
    }
  };

  const undo = async () => {
    if (!notice) return;
    const current = notice;
    setNotice(null);
    try {
      await restoreConflictState(current.snapshot, current.resolvedAt);
    } catch (error) {
      console.error('Conflict undo failed:', error);
    }
    await refreshCount();
    onResolved();
  };

  if (notice) {
    return (
      <div
        role="status"
        data-velliq-conflict-notice
        style={{
          margin: 24,
          padding: 16,
          borderRadius: 12,
          border: '1px solid var(--velliq-border)',
          background: 'var(--velliq-surface)',
          display: 'flex',
          gap: 16,
          alignItems: 'center',
        }}
      >
        <span style={{ flex: 1 }}>{NOTICE[notice.kind]}</span>
        <button type="button" style={button} onClick={() => void undo()} aria-label="Undo conflict resolution">
          Undo
        </button>
      </div>
    );
  }

  let blockNo = 0;
  const pickers = model.hunks.map((hunk) => {
    if (hunk.kind !== 'conflict') return null;
    blockNo += 1;
    const number = blockNo;
    const chosen = decisions[hunk.id] ?? 'mine';
    return (
      <div key={hunk.id} style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
        <span style={{ fontSize: 13, color: 'var(--velliq-muted)', minWidth: 64 }}>Block {number}</span>
        {(['mine', 'both', 'theirs'] as const).map((choice) => {
          const label = choice === 'mine' ? 'Mine' : choice === 'both' ? 'Both' : 'Theirs';
          const active = chosen === choice;
          return (
            <button
              key={choice}
              type="button"
              aria-pressed={active}
              aria-label={`Use ${label} for block ${number}`}
              onClick={() => void pick(hunk.id, choice)}
              style={{
                ...button,
                height: 28,
                ...(active
                  ? { background: 'var(--velliq-accent)', color: 'var(--velliq-on-accent)', borderColor: 'var(--velliq-accent)' }
                  : {}),
              }}
            >
              {label}
            </button>
          );
        })}
      </div>
    );
  });

  const mergedPane = (
    <Section label="Merged (editable)" open>
      <div style={{ padding: 12, display: 'flex', flexDirection: 'column', gap: 8 }}>
        {pickers}
        <textarea
          aria-label="Merged result, editable"
          value={merged}
          onChange={(e) => {
            setMerged(e.target.value);
            setEdited(true);
          }}
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          style={{
            ...mono,
            minHeight: 200,
            resize: 'vertical',
            padding: 8,
            borderRadius: 8,
            border: '1px solid var(--velliq-border)',
            background: 'var(--velliq-bg)',
            color: 'var(--velliq-ink)',
          }}
        />
      </div>
    </Section>
  );

  return (
    <div
      data-velliq-conflict-resolver
      style={{ display: 'flex', flexDirection: 'column', gap: 16, padding: 24, minHeight: 0, color: 'var(--velliq-ink)' }}
    >
      <header style={{ display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'flex-start' }}>
        <AlertTriangle aria-hidden size={22} color="var(--velliq-destructive)" style={{ marginTop: 2, flexShrink: 0 }} />
        <div style={{ flex: '1 1 240px', minWidth: 0 }}>
          <h2 style={{ margin: 0, fontSize: 18, fontWeight: 600 }}>Resolve conflict</h2>
          <p style={{ margin: '4px 0 0', color: 'var(--velliq-muted)', fontSize: 13 }}>{subtitle(count)}</p>
        </div>
        <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
          <button
            type="button"
            style={primary}
            disabled={busy || !masterKey}
            onClick={() => void resolve('merged')}
            aria-label="Save merged version"
          >
            Save merged
          </button>
          <button type="button" style={button} disabled={busy} onClick={() => void resolve('mine')} aria-label="Keep my version">
            Keep mine
          </button>
          <button type="button" style={button} disabled={busy} onClick={() => void resolve('remote')} aria-label="Use remote version">
            Use remote
          </button>
        </div>
      </header>
      {wide ? (
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr 1fr', gap: 16, alignItems: 'stretch' }}>
          <Section label="Yours" open>
            <SideView hunks={model.hunks} side="mine" />
          </Section>
          {mergedPane}
          <Section label="Theirs" open>
            <SideView hunks={model.hunks} side="theirs" />
          </Section>
        </div>
      ) : (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <Section label="Yours" open={mineOpen} onToggle={() => setMineOpen((o) => !o)}>
            <SideView hunks={model.hunks} side="mine" />
          </Section>
          {mergedPane}
          <Section label="Theirs" open={theirsOpen} onToggle={() => setTheirsOpen((o) => !o)}>
            <SideView hunks={model.hunks} side="theirs" />
          </Section>
        </div>
      )}
    </div>
  );
}
