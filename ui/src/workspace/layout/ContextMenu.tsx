import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ComponentType } from 'react';
import { createPortal } from 'react-dom';
import { placeMenu } from './menuPlacement';

/** One menu row; a separator draws a line above the item. */
export interface ContextMenuItem {
  label: string;
  icon?: ComponentType<{ size?: number; 'aria-hidden'?: boolean }>;
  action(): void;
  disabled?: boolean;
  destructive?: boolean;
  separator?: boolean;
}

/** Open state of one context menu: where the pointer was, and show/hide. */
export function useContextMenu() {
  const [state, setState] = useState<{ visible: boolean; position: { x: number; y: number } }>({
    visible: false,
    position: { x: 0, y: 0 },
  });
  const show = useCallback((x: number, y: number) => setState({ visible: true, position: { x, y } }), []);
  const hide = useCallback(() => setState((s) => ({ ...s, visible: false })), []);
  return { visible: state.visible, position: state.position, show, hide };
}

/**
 * The menu, drawn into the body with fixed position: first invisible, then
 * measured, fitted inside the window and faded in. It closes on a press
 * outside, Escape, scrolling, resizing or the window losing focus.
 */
export function ContextMenu({
  visible,
  items,
  position,
  onClose,
}: {
  visible: boolean;
  items: ContextMenuItem[];
  position: { x: number; y: number };
  onClose(): void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    if (!visible || !ref.current) {
      setPlaced(null);
      return;
    }
    const { width, height } = ref.current.getBoundingClientRect();
    setPlaced(placeMenu(position, { width, height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [visible, position]);

  useEffect(() => {
    if (!visible) return;
    const onPress = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    // From the next frame on, so the press that opened the menu does not close it.
    const frame = requestAnimationFrame(() => document.addEventListener('mousedown', onPress, true));
    document.addEventListener('keydown', onKey);
    window.addEventListener('scroll', onClose, true);
    window.addEventListener('resize', onClose);
    window.addEventListener('blur', onClose);
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('scroll', onClose, true);
      window.removeEventListener('resize', onClose);
      window.removeEventListener('blur', onClose);
    };
  }, [visible, onClose]);

  useEffect(() => {
    if (placed) ref.current?.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])')?.focus();
  }, [placed]);

  if (!visible) return null;
  const style = placed ? { left: placed.left, top: placed.top, opacity: 1 } : { left: position.x, top: position.y - 4, opacity: 0 };
  return createPortal(
    <div ref={ref} role="menu" className="velliq-context-menu" style={style}>
      {items.map((item, index) => {
        const Icon = item.icon;
        return (
          <button
            key={index}
            type="button"
            role="menuitem"
            aria-label={item.label}
            aria-disabled={item.disabled || undefined}
            className={[
              'velliq-menu-item',
              item.destructive && 'velliq-menu-item-destructive',
              item.separator && 'velliq-menu-item-separated',
            ]
              .filter(Boolean)
              .join(' ')}
            onClick={() => {
              if (item.disabled) return;
              item.action();
              onClose();
            }}
          >
            {Icon && <Icon size={14} aria-hidden />}
            <span>{item.label}</span>
          </button>
        );
      })}
    </div>,
    document.body,
  );
}
