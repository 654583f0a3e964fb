import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { MenuIcon } from './MenuIcon';
import type { EditorMenuItem } from './menuItems';
import './editorChrome.css';

/**
 * A context menu at a screen point, kept inside the window. It closes on
 * Escape, on a press outside it, on scrolling, on window resize and when the
 * window loses focus; choosing an item closes it first and then runs it.
 */
export function ContextMenu({ items, x, y, onClose }: { items: readonly EditorMenuItem[]; x: number; y: number; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (!box) return;
    setPlace({
      left: Math.max(4, Math.min(x, window.innerWidth - box.width - 4)),
      top: Math.max(4, Math.min(y, window.innerHeight - box.height - 4)),
    });
  }, [x, y]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    const onPress = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('scroll', onClose, true);
    window.addEventListener('resize', onClose);
    window.addEventListener('blur', onClose);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('scroll', onClose, true);
      window.removeEventListener('resize', onClose);
      window.removeEventListener('blur', onClose);
    };
  }, [onClose]);

  return (
    <div
      ref={ref}
      role="menu"
      className="velliq-menu"
      style={{ left: place.left, top: place.top }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map((item, index) => (
        <div key={`${item.label}-${index}`}>
          {item.separator && index > 0 && <div className="velliq-menu-separator" role="separator" />}
          <button
            type="button"
            role="menuitem"
            className={item.destructive ? 'velliq-menu-item velliq-menu-destructive' : 'velliq-menu-item'}
            disabled={item.disabled}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              onClose();
              item.action();
            }}
          >
            <MenuIcon name={item.icon} />
            <span>{item.label}</span>
          </button>
        </div>
      ))}
    </div>
  );
}
