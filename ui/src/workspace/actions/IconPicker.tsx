import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { Circle } from 'lucide-react';
import { NOTE_ICONS, noteIconComponent } from './noteIcons';

/**
 * The icon chooser: "Default" (stored as no icon) and every note icon; the
 * current choice is highlighted. Choosing reports the name (null for
 * "Default") and closes; the backdrop and Escape close without a choice.
 */
export function IconPicker({
  current,
  visible,
  onChoose,
  onClose,
}: {
  current: string | null;
  visible: boolean;
  onChoose(icon: string | null): void;
  onClose(): void;
}) {
  const gridRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!visible) return;
    gridRef.current?.querySelector<HTMLElement>('[aria-pressed="true"]')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [visible, onClose]);
  if (!visible) return null;
  const cells = [{ name: null as string | null, label: 'Default' }, ...NOTE_ICONS];
  return createPortal(
    <div className="velliq-modal-layer">
      <button type="button" className="velliq-backdrop" aria-label="Close icon picker" onClick={onClose} />
      <div role="dialog" aria-modal="true" aria-label="Choose an icon" className="velliq-icon-picker">
        <h2>Choose an icon</h2>
        <div ref={gridRef} className="velliq-icon-grid">
          {cells.map((cell) => {
            const Icon = cell.name === null ? Circle : noteIconComponent(cell.name);
            const chosen = cell.name === current;
            return (
              <button
                key={cell.label}
                type="button"
                aria-pressed={chosen}
                className={`velliq-icon-cell${chosen ? ' velliq-icon-cell-chosen' : ''}`}
                onClick={() => {
                  onChoose(cell.name);
                  onClose();
                }}
              >
                <Icon size={20} aria-hidden />
                <span>{cell.label}</span>
              </button>
            );
          })}
        </div>
      </div>
    </div>,
    document.body,
  );
}
