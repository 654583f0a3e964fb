import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { MenuItem } from './menuItem';

const EDGE = 8;

/** Where a menu of a measured size opens for a pointer at (x, y): inside the window with an 8 px margin, above the pointer when it would pass the bottom. */
export function fitMenu(x: number, y: number, width: number, height: number, viewW: number, viewH: number): { left: number; top: number } {
  let left = x;
  let top = y;
  if (left + width > viewW - EDGE) left = viewW - EDGE - width;
  if (top + height > viewH - EDGE) top = y - height >= EDGE ? y - height : viewH - EDGE - height;
  return { left: Math.max(EDGE, left), top: Math.max(EDGE, top) };
}

/** Open state of one context menu: shown at a pointer position, hidden again. */
export function useContextMenu() {
  const [state, setState] = useState<{ visible: boolean; position: { x: number; y: number } }>({
    visible: false,
    position: { x: 0, y: 0 },
  });
  const show = useCallback((x: number, y: number) => setState({ visible: true, position: { x, y } }), []);
  const hide = useCallback(() => setState((s) => (s.visible ? { ...s, visible: false } : s)), []);
  return { ...state, show, hide };
}

/**
 * A menu drawn into the page body at the pointer, moved to fit the window
 * once measured; it closes on a press outside, Escape, scroll, resize or
 * loss of focus. Choosing an enabled item runs it and closes the menu.
 */
export function ContextMenu({
  visible,
  items,
  position,
  onClose,
  label = 'Menu',
}: {
  visible: boolean;
  items: readonly MenuItem[];
  position: { x: number; y: number };
  onClose(): void;
  label?: string;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    if (!visible) {
      setPlaced(null);
      return;
    }
    const el = ref.current;
    if (!el) return;
    const rect = el.getBoundingClientRect();
    setPlaced(fitMenu(position.x, position.y, rect.width, rect.height, window.innerWidth, window.innerHeight));
    el.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])')?.focus();
  }, [visible, position.x, position.y, items.length]);

  useEffect(() => {
    if (!visible) return;
    const close = () => onClose();
    const onPress = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const rows = [...(ref.current?.querySelectorAll<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])') ?? [])];
        const at = rows.indexOf(document.activeElement as HTMLElement);
        const next = event.key === 'ArrowDown' ? (at + 1) % rows.length : (at - 1 + rows.length) % rows.length;
        rows[next]?.focus();
      }
    };
    // From the next frame on, so the press that opened the menu does not close it.
    const frame = requestAnimationFrame(() => document.addEventListener('mousedown', onPress, true));
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey, true);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
    };
  }, [visible, onClose]);

  if (!visible) return null;
  return createPortal(
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className="velliq-menu"
      style={{
        left: placed?.left ?? position.x,
        top: placed ? placed.top : position.y - 4,
        opacity: placed ? 1 : 0,
      }}
    >
      {items.map((item) => {
        const Icon = item.icon;
        return (
          <div key={item.label} className={item.separator ? 'velliq-menu-separator' : undefined}>
            <button
              type="button"
              role="menuitem"
              aria-disabled={item.disabled || undefined}
              className={`velliq-menu-item${item.destructive ? ' velliq-menu-destructive' : ''}`}
              onClick={() => {
                if (item.disabled) return;
                onClose();
                item.action();
              }}
            >
              {Icon && <Icon size={14} aria-hidden />}
              <span>{item.label}</span>
            </button>
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
