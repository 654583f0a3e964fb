import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { Search, Settings, Trash2, type LucideIcon } from 'lucide-react';
import './searchPalette.css';

/** What the sheet needs from the rest of the program. */
export interface OthersSheetProps {
  open: boolean;
  onClose(): void;
  /** Opens the search palette. */
  onSearch(): void;
}

/**
 * The "More" sheet of narrow windows: Search, Trash and Settings. Every row
 * closes the sheet first; the backdrop and Escape close it too.
 */
export function OthersSheet({ open, onClose, onSearch }: OthersSheetProps) {
  const navigate = useNavigate();
  const firstRow = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    firstRow.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  if (!open) return null;
  const rows: { label: string; icon: LucideIcon; run(): void }[] = [
    { label: 'Search', icon: Search, run: onSearch },
    { label: 'Trash', icon: Trash2, run: () => navigate('/trash') },
    { label: 'Settings', icon: Settings, run: () => navigate('/settings') },
  ];
  return (
    <div className="velliq-more-sheet-layer">
      <div className="velliq-more-sheet-backdrop" role="button" aria-label="Close more menu" tabIndex={-1} onClick={onClose} />
      <div className="velliq-more-sheet" role="dialog" aria-modal="true" aria-labelledby="velliq-more-title">
        <div className="velliq-more-sheet-handle" aria-hidden="true" />
        <h2 className="velliq-more-sheet-title" id="velliq-more-title">
          More
        </h2>
        {rows.map(({ label, icon: Icon, run }, i) => (
          <button
            key={label}
            ref={i === 0 ? firstRow : undefined}
            type="button"
            className="velliq-more-sheet-row"
            onClick={() => {
              onClose();
              run();
            }}
          >
            <Icon size={20} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
