import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useNavigate } from 'react-router';
import { CircleAlert, CircleCheck, Info, X } from 'lucide-react';
import { addToast, subscribeToast, DEFAULT_TOAST_DURATION_MS, type ShownToast } from './toastBus';

const LEAVE_MS = 160;

function typeColour(type: string): string {
  if (type === 'error') return 'var(--velliq-destructive)';
  if (type === 'success') return 'var(--velliq-synced)';
  return 'var(--velliq-accent)';
}

function TypeIcon({ type }: { type: string }) {
  const props = { size: 18, color: typeColour(type), 'aria-hidden': true } as const;
  if (type === 'error') return <CircleAlert {...props} />;
  if (type === 'success') return <CircleCheck {...props} />;
  return <Info {...props} />;
}

const stackStyle: CSSProperties = {
  position: 'fixed',
  left: 0,
  right: 0,
  bottom: 24,
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  gap: 8,
  zIndex: 9000,
  pointerEvents: 'none',
};

const toastStyle: CSSProperties = {
  pointerEvents: 'auto',
  display: 'flex',
  alignItems: 'center',
  gap: 10,
  maxWidth: 520,
  width: 'max-content',
  boxSizing: 'border-box',
  padding: '10px 12px',
  borderRadius: 12,
  background: 'var(--velliq-surface)',
  color: 'var(--velliq-ink)',
  border: '1px solid var(--velliq-border)',
  boxShadow: '0 6px 24px rgba(0, 0, 0, 0.16)',
};

const messageStyle: CSSProperties = {
  flex: 1,
  display: '-webkit-box',
  WebkitLineClamp: 3,
  WebkitBoxOrient: 'vertical',
  overflow: 'hidden',
  fontSize: 14,
  lineHeight: 1.4,
};

const buttonReset: CSSProperties = { background: 'none', border: 0, cursor: 'pointer', font: 'inherit', padding: 4 };

/**
 * Shows emitted toasts as a stack at the bottom of the window. Each leaves
 * after its duration, its close button or its action; the host draws nothing
 * when no toast is shown.
 */
export function ToastHost() {
  const [toasts, setToasts] = useState<readonly ShownToast[]>([]);
  const navigate = useNavigate();
  const dismissRef = useRef<(id: number) => void>(() => {});

  useEffect(() => {
    // The list lives here and is mirrored into state, so every decision
    // (dedupe, "already gone") reads the current list, never a stale render.
    let list: readonly ShownToast[] = [];
    let nextId = 0;
    const timers = new Map<number, ReturnType<typeof setTimeout>>();
    const leaveTimers = new Map<number, ReturnType<typeof setTimeout>>();
    const publish = (next: readonly ShownToast[]) => {
      list = next;
      setToasts(next);
    };
    const stopTimer = (id: number) => {
      clearTimeout(timers.get(id));
      timers.delete(id);
    };

    function dismiss(id: number) {
      const toast = list.find((t) => t.id === id);
      if (!toast || toast.leaving) return;
      stopTimer(id);
      publish(list.map((t) => (t.id === id ? { ...t, leaving: true } : t)));
      leaveTimers.set(
        id,
        setTimeout(() => {
          leaveTimers.delete(id);
          publish(list.filter((t) => t.id !== id));
        }, LEAVE_MS),
      );
    }
    dismissRef.current = dismiss;

    const unsubscribe = subscribeToast((toast) => {
      nextId += 1;
      const id = nextId;
      const next = addToast(list, toast, id);
      for (const t of list) if (!next.includes(t)) stopTimer(t.id);
      publish(next);
      timers.set(
        id,
        setTimeout(() => dismiss(id), toast.durationMs ?? DEFAULT_TOAST_DURATION_MS),
      );
    });
    return () => {
      unsubscribe();
      for (const timer of [...timers.values(), ...leaveTimers.values()]) clearTimeout(timer);
      dismissRef.current = () => {};
    };
  }, []);

  if (toasts.length === 0) return null;
  return (
    <div style={stackStyle} className="velliq-toast-stack">
      {toasts.map((t) => (
        <div
          key={t.id}
          role={t.type === 'error' ? 'alert' : 'status'}
          className={t.leaving ? 'velliq-toast velliq-toast-leaving' : 'velliq-toast'}
          data-toast-type={t.type}
          style={{ ...toastStyle, maxWidth: 'min(520px, 92vw)' }}
        >
          <TypeIcon type={t.type} />
          <span style={messageStyle}>{t.message}</span>
          {t.action && (
            <button
              type="button"
              style={{ ...buttonReset, color: typeColour(t.type), fontWeight: 600 }}
              onClick={() => {
                const action = t.action!;
                if (action.route) navigate(action.route);
                else action.onPress?.();
                dismissRef.current(t.id);
              }}
            >
              {t.action.label}
            </button>
          )}
          <button
            type="button"
            aria-label="Dismiss notification"
            style={{ ...buttonReset, color: 'var(--velliq-ink)', opacity: 0.6 }}
            onClick={() => dismissRef.current(t.id)}
          >
            <X size={16} aria-hidden />
          </button>
        </div>
      ))}
    </div>
  );
}
