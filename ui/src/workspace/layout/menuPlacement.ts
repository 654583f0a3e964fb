export const MENU_EDGE_MARGIN = 8;

/**
 * Where a menu of the measured size goes when opened at the pointer: pulled
 * left to end at the margin when it would pass the right edge; above the
 * pointer when it would pass the bottom and fits there, else ending at the
 * bottom margin; never starting before the left or top margin.
 */
export function placeMenu(
  pointer: { x: number; y: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const m = MENU_EDGE_MARGIN;
  let left = pointer.x;
  let top = pointer.y;
  if (left + size.width > viewport.width - m) left = viewport.width - m - size.width;
  if (top + size.height > viewport.height - m) {
    top = pointer.y - size.height >= m ? pointer.y - size.height : viewport.height - m - size.height;
  }
  return { left: Math.max(m, left), top: Math.max(m, top) };
}
