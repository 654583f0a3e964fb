import { useEffect, useLayoutEffect, useRef } from 'react';
import { holdBackgroundWork } from '../../platform/userWaiting';

/**
 * Holds the program's own background work (the editor's warm-up, the search
 * index build) back from the moment an entry starts opening until the frame
 * showing it has been drawn: `shown` turns true once the entry's text (or its
 * "not found" or error state) is in the pane. Switching to another entry or
 * leaving releases the hold at once.
 */
export function useBackgroundHeldWhileOpening(entryId: string | null, shown: boolean): void {
  const hold = useRef<(() => void) | null>(null);
  // Taken before the pane's first paint, in the same pass that starts reading the row.
  useLayoutEffect(() => {
    if (entryId === null) return;
    const release = holdBackgroundWork();
    hold.current = release;
    return () => {
      if (hold.current === release) hold.current = null;
      release();
    };
  }, [entryId]);
  useEffect(() => {
    const release = hold.current;
    if (!shown || !release) return;
    hold.current = null;
    // After the frame with the text: the editor's first paint is part of the open.
    requestAnimationFrame(() => setTimeout(release, 0));
  }, [shown, entryId]);
}
