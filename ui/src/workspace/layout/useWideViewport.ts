import { useSyncExternalStore } from 'react';

/** The viewport width from which the three panes are shown side by side. */
export const WIDE_MIN_WIDTH = 768;

const QUERY = `(min-width: ${WIDE_MIN_WIDTH}px)`;

function subscribe(onChange: () => void): () => void {
  const query = window.matchMedia(QUERY);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

/** True while the viewport is at least 768 px wide; follows resizing. */
export function useWideViewport(): boolean {
  return useSyncExternalStore(subscribe, () => window.matchMedia(QUERY).matches);
}
