import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { CircleAlert, Info, Loader, Lock } from 'lucide-react';
import { useAppStore } from '../shell/appStore';
import { triggerSync } from '../store/entries';
import type { ImportResult, PreparedImport } from './importTypes';
import { buildPreflightSummary } from './prepareImport';
import { pickZip } from './pickZip';
import { prepareImportOffThread, type PreparationRun } from './prepareOffThread';
import { runImport, type DailyChoice } from './runImport';
import * as words from './importSheetText';
import './importSheet.css';

type Phase =
  | { name: 'idle' }
  | { name: 'picking' }
  | { name: 'parsing' }
  | { name: 'preflight'; prepared: PreparedImport }
  | { name: 'importing'; done: number; total: number }
  | { name: 'done'; result: ImportResult }
  | { name: 'error'; reason: words.ImportErrorReason };

export interface ImportSheetProps {
  /** Whether the sheet is shown; hiding it returns it to its first step. */
  visible: boolean;
  /** Asked for by the backdrop, Escape, "Cancel" and "Close"; never while entries are being written. */
  onClose: () => void;
}

const layer: CSSProperties = {
  position: 'fixed',
  inset: 0,
  zIndex: 9000,
  display: 'flex',
  alignItems: 'flex-end',
  justifyContent: 'center',
};
const backdrop: CSSProperties = {
  position: 'absolute',
  inset: 0,
  background: 'rgba(0,0,0,0.42)',
  border: 0,
  padding: 0,
  cursor: 'default',
};
const sheet: CSSProperties = {
  position: 'relative',
  width: '100%',
  maxWidth: 560,
  boxSizing: 'border-box',
  borderRadius: '16px 16px 0 0',
  background: 'var(--velliq-surface)',
  color: 'var(--velliq-ink)',
  boxShadow: '0 -12px 40px rgba(0,0,0,0.22)',
};
const scroller: CSSProperties = { maxHeight: 540, overflowY: 'auto', padding: 24, boxSizing: 'border-box' };
const box: CSSProperties = { border: '1px solid var(--velliq-border)', borderRadius: 12, padding: 16, margin: '16px 0 0' };
const muted: CSSProperties = { color: 'var(--velliq-muted)', fontSize: 14, lineHeight: 1.5, margin: 0 };
const button: CSSProperties = {
  font: 'inherit',
  fontSize: 15,
  fontWeight: 600,
  padding: '10px 16px',
  borderRadius: 8,
  border: 0,
  cursor: 'pointer',
};
const primary: CSSProperties = { ...button, background: 'var(--velliq-accent)', color: 'var(--velliq-on-accent)' };
const secondary: CSSProperties = {
  ...button,
  background: 'transparent',
  color: 'var(--velliq-ink)',
  border: '1px solid var(--velliq-border)',
};

function Buttons({ children }: { children: ReactNode }) {
  return <div style={{ display: 'flex', justifyContent: 'flex-end', flexWrap: 'wrap', gap: 8, marginTop: 24 }}>{children}</div>;
}

function PrivacyCallout() {
  return (
    <div style={{ ...box, display: 'flex', gap: 12, alignItems: 'flex-start', marginTop: 0 }}>
      <Lock size={20} aria-hidden style={{ flex: 'none', marginTop: 2, color: 'var(--velliq-accent)' }} />
      <div>
        <h3 style={{ margin: '0 0 4px', fontSize: 15, fontWeight: 600 }}>{words.PRIVACY_HEADING}</h3>
        <p style={muted}>{words.PRIVACY_TEXT}</p>
      </div>
    </div>
  );
}

function Busy({ text }: { text: string }) {
  return (
    <div role="status" style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '24px 0' }}>
      <Loader size={20} className="velliq-spinner" aria-hidden />
      <span>{text}</span>
    </div>
  );
}

function SkipBox({ heading, skips }: { heading: string; skips: { reason: import('./importTypes').SkipReason; count: number }[] }) {
  return (
    <div style={box} data-testid="import-skips">
      <h4 style={{ margin: '0 0 8px', fontSize: 14, fontWeight: 600 }}>{heading}</h4>
      {skips.map((s) => (
        <p key={s.reason} style={muted}>
          {words.skipLine(s.reason, s.count)}
        </p>
      ))}
    </div>
  );
}

function Radio(props: { checked: boolean; onChange: () => void; label: string; hint: string }) {
  return (
    <label style={{ display: 'flex', gap: 10, alignItems: 'flex-start', marginTop: 10, cursor: 'pointer' }}>
      <input
        type="radio"
        name="velliq-daily-choice"
        checked={props.checked}
        onChange={props.onChange}
        style={{ marginTop: 4, accentColor: 'var(--velliq-accent)' }}
      />
      <span>
        <span style={{ display: 'block', fontWeight: 600, fontSize: 15 }}>{props.label}</span>
        <span style={muted}>{props.hint}</span>
      </span>
    </label>
  );
}

/**
 * The import sheet: pick an archive, see what will be imported and skipped,
 * import with a progress bar, cancel, and read the result. The archive is
 * read in a worker; entries are written one at a time, each whole or not at
 * all, and whatever was written before a cancel stays.
 */
export function ImportSheet({ visible, onClose }: ImportSheetProps) {
  const [phase, setPhase] = useState<Phase>({ name: 'idle' });
  const [dailyChoice, setDailyChoice] = useState<DailyChoice>('journal');
  const preparation = useRef<PreparationRun | null>(null);
  const abort = useRef<AbortController | null>(null);
  const busyWriting = phase.name === 'importing';

  useEffect(() => {
    if (visible) return;
    preparation.current?.cancel();
    preparation.current = null;
    setPhase({ name: 'idle' });
    setDailyChoice('journal');
  }, [visible]);

  const requestClose = useCallback(() => {
    if (!busyWriting) onClose();
  }, [busyWriting, onClose]);

  useEffect(() => {
    if (!visible) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') requestClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [visible, requestClose]);

  const choose = async () => {
    if (!useAppStore.getState().masterKey) return setPhase({ name: 'error', reason: 'master_key_missing' });
    setPhase({ name: 'picking' });
    let bytes: Uint8Array;
    try {
      bytes = (await pickZip()).bytes;
    } catch (error) {
      if (error instanceof Error && error.message === 'canceled') return setPhase({ name: 'idle' });
      console.error('Import picker failed:', error);
      return setPhase({ name: 'error', reason: 'zip_read_failed' });
    }
    setPhase({ name: 'parsing' });
    const run = prepareImportOffThread(bytes);
    preparation.current = run;
    try {
      const prepared = await run.result;
      if (preparation.current !== run) return;
      setPhase(prepared.total === 0 ? { name: 'error', reason: 'no_compatible_files' } : { name: 'preflight', prepared });
    } catch (error) {
      if (preparation.current !== run) return;
      console.error('Import read failed:', error);
      setPhase({ name: 'error', reason: 'zip_read_failed' });
    } finally {
      if (preparation.current === run) preparation.current = null;
    }
  };

  const start = async (prepared: PreparedImport) => {
    const masterKey = useAppStore.getState().masterKey;
    if (!masterKey) return setPhase({ name: 'error', reason: 'master_key_missing' });
    const controller = new AbortController();
    abort.current = controller;
    setPhase({ name: 'importing', done: 0, total: prepared.total });
    let result: ImportResult;
    try {
      result = await runImport(prepared, {
        masterKey,
        dailyChoice,
        signal: controller.signal,
        onProgress: ({ done, total }) => setPhase({ name: 'importing', done, total }),
      });
    } catch (error) {
      // runImport handles each entry's failure itself; this is a failure before the first write.
      console.error('Import failed:', error);
      result = {
        imported: 0,
        skipped: 0,
        total: prepared.total,
        cancelled: false,
        skipsByReason: [{ reason: 'parse_error', count: prepared.fileCount }],
      };
    } finally {
      abort.current = null;
    }
    if (result.imported > 0) {
      const store = useAppStore.getState();
      store.bumpSyncVersion();
      store.bumpTagVersion();
      triggerSync();
    }
    setPhase({ name: 'done', result });
  };

  if (!visible) return null;
  return (
    <div style={layer} className="velliq-import-layer">
      <button type="button" aria-label="Close import" tabIndex={-1} style={backdrop} onClick={requestClose} />
      <section role="dialog" aria-modal="true" aria-labelledby="velliq-import-title" className="velliq-import-sheet" style={sheet}>
        <div style={scroller}>
          <h2 id="velliq-import-title" style={{ margin: '0 0 16px', fontSize: 20, fontWeight: 600 }}>
            Import from .zip
          </h2>
          {renderPhase()}
        </div>
      </section>
    </div>
  );

  function renderPhase() {
    switch (phase.name) {
      case 'idle':
        return (
          <>
            <PrivacyCallout />
            <p style={{ ...muted, marginTop: 16 }}>{words.IDLE_TEXT}</p>
            <Buttons>
              <button type="button" style={secondary} onClick={requestClose}>
                Cancel
              </button>
              <button type="button" style={primary} onClick={() => void choose()}>
                Choose .zip
              </button>
            </Buttons>
          </>
        );
      case 'picking':
        return <Busy text="Opening file picker…" />;
      case 'parsing':
        return <Busy text="Reading archive…" />;
      case 'preflight': {
        const summary = buildPreflightSummary(phase.prepared);
        const skipped = summary.skips.reduce((n, s) => n + s.count, 0);
        return (
          <>
            <PrivacyCallout />
            {summary.manifest && (
              <div style={{ ...box, display: 'flex', gap: 12 }} role="note">
                <Info size={20} aria-hidden style={{ flex: 'none', color: 'var(--velliq-accent)' }} />
                <p style={{ ...muted, color: 'var(--velliq-ink)' }}>{words.manifestBanner(summary.manifest)}</p>
              </div>
            )}
            <h3 style={{ margin: '20px 0 4px', fontSize: 18, fontWeight: 600 }}>{words.headline(summary.total)}</h3>
            <p style={muted}>{words.fromFiles(summary.fileCount)}</p>
            {!summary.hasManifest && summary.dailyMatches > 0 && (
              <fieldset style={{ ...box, margin: '16px 0 0' }}>
                <legend style={{ fontWeight: 600, fontSize: 14, padding: '0 4px' }}>{words.dailyHeading(summary.dailyMatches)}</legend>
                <p style={muted}>Files named like 2024-01-15.md. Import them as:</p>
                <Radio
                  checked={dailyChoice === 'journal'}
                  onChange={() => setDailyChoice('journal')}
                  label="Journal entries (recommended)"
                  hint="Dated entries that show up in the calendar"
                />
                <Radio
                  checked={dailyChoice === 'notes'}
                  onChange={() => setDailyChoice('notes')}
                  label="Notes"
                  hint="Undated notes, the folder still becomes a tag"
                />
              </fieldset>
            )}
            {skipped > 0 && <SkipBox heading={words.willSkip(skipped)} skips={summary.skips} />}
            <Buttons>
              <button type="button" style={secondary} onClick={requestClose}>
                Cancel
              </button>
              <button type="button" style={primary} onClick={() => void start(phase.prepared)}>
                Import
              </button>
            </Buttons>
          </>
        );
      }
      case 'importing': {
        const percent = words.percentDone(phase.done, phase.total);
        return (
          <>
            <p style={{ margin: 0, fontWeight: 600 }}>Importing…</p>
            <p style={{ ...muted, marginTop: 4 }} data-testid="import-progress-text">
              {words.progressText(phase.done, phase.total)}
            </p>
            <div
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={phase.total}
              aria-valuenow={phase.done}
              className="velliq-import-sheet-progress"
              style={{ height: 8, borderRadius: 999, background: 'var(--velliq-border)', overflow: 'hidden', marginTop: 12 }}
            >
              <div style={{ width: `${percent}%`, height: '100%', background: 'var(--velliq-accent)' }} />
            </div>
            <Buttons>
              <button type="button" style={secondary} onClick={() => abort.current?.abort()}>
                Cancel
              </button>
            </Buttons>
          </>
        );
      }
      case 'done':
        return (
          <>
            <p style={{ margin: 0, fontSize: 18, fontWeight: 600 }} role="status">
              {words.doneText(phase.result.imported, phase.result.cancelled)}
            </p>
            {phase.result.skipped > 0 && <SkipBox heading={`Skipped ${phase.result.skipped}`} skips={phase.result.skipsByReason} />}
            <Buttons>
              <button type="button" style={primary} onClick={onClose}>
                Close
              </button>
            </Buttons>
          </>
        );
      case 'error':
        return (
          <>
            <div role="alert" style={{ display: 'flex', gap: 12, alignItems: 'flex-start' }}>
              <CircleAlert size={20} aria-hidden style={{ flex: 'none', color: 'var(--velliq-destructive)', marginTop: 2 }} />
              <p style={{ margin: 0, lineHeight: 1.5 }}>{words.IMPORT_ERROR_MESSAGES[phase.reason]}</p>
            </div>
            <Buttons>
              <button type="button" style={primary} onClick={onClose}>
                Close
              </button>
            </Buttons>
          </>
        );
    }
  }
}
