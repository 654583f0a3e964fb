import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { subscribeConfirm } from './confirmService';
import { ConfirmQueue, type PendingConfirm } from './confirmQueue';

const LEAVE_MS = 120;

const layerStyle: CSSProperties = {
  position: 'fixed',
  inset: 0,
  zIndex: 10000,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  padding: 16,
};

const backdropStyle: CSSProperties = {
  position: 'absolute',
  inset: 0,
  background: 'rgba(0,0,0,0.42)',
  border: 0,
  padding: 0,
  cursor: 'default',
};

const dialogStyle: CSSProperties = {
  position: 'relative',
  width: '100%',
  maxWidth: 420,
  boxSizing: 'border-box',
  padding: 20,
  borderRadius: 16,
  background: 'var(--velliq-surface)',
  color: 'var(--velliq-ink)',
  boxShadow: '0 18px 48px rgba(0, 0, 0, 0.24)',
};

const buttonStyle: CSSProperties = {
  font: 'inherit',
  fontSize: 14,
  fontWeight: 600,
  padding: '8px 14px',
  borderRadius: 8,
  border: 0,
  cursor: 'pointer',
};

/**
 * Shows confirmation requests one at a time. A request that arrives while
 * another is shown waits its turn; when the host unmounts, every waiting
 * request is answered as if dismissed, so no caller waits forever.
 */
export function ConfirmHost() {
  const [shown, setShown] = useState<PendingConfirm | null>(null);
  const [leaving, setLeaving] = useState(false);
  const queueRef = useRef<ConfirmQueue | null>(null);
  // The answer given but not yet delivered (the dialog is animating out).
  const chosen = useRef<{ timer: ReturnType<typeof setTimeout>; sequence: number; value: boolean } | null>(null);

  useEffect(() => {
    const queue = new ConfirmQueue((current) => {
      setLeaving(false);
      setShown(current);
    });
    queueRef.current = queue;
    const unsubscribe = subscribeConfirm((request, resolve, sequence) => queue.push({ request, resolve, sequence }));
    return () => {
      unsubscribe();
      if (chosen.current) {
        clearTimeout(chosen.current.timer);
        queue.answer(chosen.current.sequence, chosen.current.value);
        chosen.current = null;
      }
      queue.drain();
      queueRef.current = null;
    };
  }, []);

  if (!shown) return null;
  const { request, sequence } = shown;
  const isAlert = request.alert === true;

  const answer = (value: boolean) => {
    if (leaving) return;
    setLeaving(true);
    // The promise settles after the dialog has animated out.
    const timer = setTimeout(() => {
      chosen.current = null;
      queueRef.current?.answer(sequence, value);
    }, LEAVE_MS);
    chosen.current = { timer, sequence, value };
  };

  return (
    <div style={layerStyle} className="velliq-confirm-layer">
      <button type="button" aria-label="Close dialog" style={backdropStyle} onClick={() => answer(isAlert)} />
      <div
        key={sequence}
        role={isAlert ? 'alertdialog' : 'dialog'}
        aria-modal="true"
        aria-labelledby={request.title ? 'velliq-confirm-title' : undefined}
        className={leaving ? 'velliq-confirm velliq-confirm-leaving' : 'velliq-confirm'}
        style={dialogStyle}
      >
        {request.title && (
          <h2 id="velliq-confirm-title" style={{ margin: '0 0 8px', fontSize: 18, fontWeight: 600 }}>
            {request.title}
          </h2>
        )}
        <p style={{ margin: 0, fontSize: 15, lineHeight: 1.5, whiteSpace: 'pre-wrap' }}>{request.message}</p>
        <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 20 }}>
          {!isAlert && (
            <button
              type="button"
              style={{ ...buttonStyle, background: 'transparent', color: 'var(--velliq-ink)' }}
              onClick={() => answer(false)}
            >
              {request.cancelLabel ?? 'Cancel'}
            </button>
          )}
          <button
            type="button"
            autoFocus
            style={{
              ...buttonStyle,
              background: request.destructive ? 'var(--velliq-destructive)' : 'var(--velliq-accent)',
              color: request.destructive ? '#ffffff' : 'var(--velliq-on-accent)',
            }}
            onClick={() => answer(true)}
          >
            {request.confirmLabel ?? (isAlert ? 'OK' : 'Confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
