import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

/** What a divider reports while the user drags or double-clicks it. */
export interface PaneDividerProps {
  onDragStart(): void;
  /** The horizontal distance from the press point, in CSS pixels. */
  onDrag(dx: number): void;
  onDragEnd?(): void;
  onDoubleClick(): void;
  label?: string;
}

/**
 * A 10 px resize handle between two panes. While dragging, pointer moves are
 * followed on the whole document with the resize cursor and no text
 * selection, so a fast drag that leaves the handle keeps working. Arrow keys
 * nudge by 16 px and Enter collapses, so the handle also works without a mouse.
 */
export function PaneDivider({ onDragStart, onDrag, onDragEnd, onDoubleClick, label = 'Resize pane' }: PaneDividerProps) {
  const [dragging, setDragging] = useState(false);
  const startX = useRef(0);

  const onPointerDown = (event: ReactPointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    startX.current = event.clientX;
    setDragging(true);
    onDragStart();
    const root = document.documentElement;
    const previousCursor = root.style.cursor;
    const previousSelect = root.style.userSelect;
    root.style.cursor = 'col-resize';
    root.style.userSelect = 'none';
    const move = (e: PointerEvent) => onDrag(e.clientX - startX.current);
    const up = () => {
      document.removeEventListener('pointermove', move);
      document.removeEventListener('pointerup', up);
      document.removeEventListener('pointercancel', up);
      root.style.cursor = previousCursor;
      root.style.userSelect = previousSelect;
      setDragging(false);
      onDragEnd?.();
    };
    document.addEventListener('pointermove', move);
    document.addEventListener('pointerup', up);
    document.addEventListener('pointercancel', up);
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    const step = event.key === 'ArrowLeft' ? -16 : event.key === 'ArrowRight' ? 16 : 0;
    if (step !== 0) {
      event.preventDefault();
      onDragStart();
      onDrag(step);
      onDragEnd?.();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      onDoubleClick();
    }
  };

  return (
    <div
      className={dragging ? 'velliq-divider velliq-divider-active' : 'velliq-divider'}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      title="Drag to resize · Double-click to collapse"
      tabIndex={0}
      onPointerDown={onPointerDown}
      onDoubleClick={onDoubleClick}
      onKeyDown={onKeyDown}
    />
  );
}
