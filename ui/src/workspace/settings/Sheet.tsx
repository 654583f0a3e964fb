import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

/**
 * A bottom sheet over a dimmed backdrop. The backdrop and Escape close it;
 * focus moves into the sheet when it opens and back where it was when it closes.
 */
export function Sheet({
  title,
  closeLabel,
  onClose,
  children,
}: {
  title: string;
  closeLabel: string;
  onClose(): void;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    ref.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      previous?.focus?.();
    };
  }, [onClose]);
  return createPortal(
    <div className="velliq-sheet-layer">
      <button type="button" className="velliq-sheet-backdrop" aria-label={closeLabel} onClick={onClose} />
      <div ref={ref} className="velliq-sheet" role="dialog" aria-modal="true" aria-label={title} tabIndex={-1}>
        <div className="velliq-sheet-handle" />
        <h2>{title}</h2>
        {children}
      </div>
    </div>,
    document.body,
  );
}
