import { createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { ContextMenu } from '../workspace/layout/ContextMenu';

let root: Root | null = null;

/**
 * Test builds only: opens the shared context menu at a point and resolves
 * with the box it settled in after measuring and fitting.
 */
export async function mountTestContextMenu(x: number, y: number): Promise<{ left: number; top: number; right: number; bottom: number }> {
  const host = document.createElement('div');
  document.body.appendChild(host);
  root?.unmount();
  root = createRoot(host);
  const items = [
    { label: 'Open', action: () => {} },
    { label: 'Move to Trash', action: () => {}, destructive: true, separator: true },
  ];
  root.render(createElement(ContextMenu, { visible: true, items, position: { x, y }, onClose: () => root?.unmount() }));
  for (let i = 0; i < 50; i++) {
    await new Promise((r) => requestAnimationFrame(r));
    const menu = document.querySelector<HTMLElement>('[role="menu"]');
    if (menu && menu.style.opacity === '1') {
      const box = menu.getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    }
  }
  throw new Error('the menu never settled');
}
