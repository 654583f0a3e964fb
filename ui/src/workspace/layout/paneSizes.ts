import { create } from 'zustand';
import { readWebStorage, writeWebStorage } from '../../platform/webStorage';

export const LEFT_MIN = 180;
export const LEFT_MAX = 320;
export const MIDDLE_MIN = 240;
export const MIDDLE_MAX = 480;
export const LEFT_COLLAPSE_THRESHOLD = 140;
export const MIDDLE_COLLAPSE_THRESHOLD = 200;
export const PANE_WIDTHS_KEY = 'velliq_pane_widths';
export const PANE_WIDTHS_SAVE_DELAY_MS = 500;

/** Widths and collapse state of the wide presentation's two side panes. */
export interface PaneSizes {
  leftPaneWidth: number;
  middlePaneWidth: number;
  leftCollapsed: boolean;
  /** Only ever true while `leftCollapsed` is true. */
  middleCollapsed: boolean;
}

/** The layout store: pane sizes and the operations that keep them in range. */
export interface LayoutState extends PaneSizes {
  setLeftPaneWidth(width: number): void;
  setMiddlePaneWidth(width: number): void;
  collapseLeft(): void;
  collapseMiddle(): void;
  expandLeft(): void;
  expandMiddle(): void;
  loadPersistedWidths(): void;
}

export const DEFAULT_PANE_SIZES: PaneSizes = { leftPaneWidth: 220, middlePaneWidth: 300, leftCollapsed: false, middleCollapsed: false };

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/**
 * The fields a stored entry may restore: each width clamped to its range, the
 * left flag when it is a boolean, and the list hidden only when the stored
 * navigation pane was hidden too. Anything unreadable restores nothing.
 */
export function parsePersistedWidths(text: string | null): Partial<PaneSizes> {
  if (text === null) return {};
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return {};
  }
  if (typeof stored !== 'object' || stored === null) return {};
  const { left, middle, leftCollapsed, middleCollapsed } = stored as Record<string, unknown>;
  const restored: Partial<PaneSizes> = {};
  if (typeof left === 'number' && Number.isFinite(left)) restored.leftPaneWidth = clamp(left, LEFT_MIN, LEFT_MAX);
  if (typeof middle === 'number' && Number.isFinite(middle)) restored.middlePaneWidth = clamp(middle, MIDDLE_MIN, MIDDLE_MAX);
  if (typeof leftCollapsed === 'boolean') restored.leftCollapsed = leftCollapsed;
  if (typeof middleCollapsed === 'boolean') restored.middleCollapsed = middleCollapsed && leftCollapsed === true;
  return restored;
}

/** Builds a layout store writing to the given storage; the app uses `useLayoutStore`. */
export function createLayoutStore(storage = { read: readWebStorage, write: writeWebStorage }) {
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  return create<LayoutState>()((set, get) => {
    /** Only the last state within the delay is written; a refused write is dropped. */
    function scheduleSave(): void {
      if (saveTimer !== null) clearTimeout(saveTimer);
      saveTimer = setTimeout(() => {
        saveTimer = null;
        const s = get();
        const body = {
          left: s.leftPaneWidth,
          middle: s.middlePaneWidth,
          leftCollapsed: s.leftCollapsed,
          middleCollapsed: s.middleCollapsed,
        };
        storage.write(PANE_WIDTHS_KEY, JSON.stringify(body));
      }, PANE_WIDTHS_SAVE_DELAY_MS);
    }
    function change(next: Partial<PaneSizes>): void {
      set(next);
      scheduleSave();
    }
    return {
      ...DEFAULT_PANE_SIZES,
      setLeftPaneWidth: (width) => {
        if (width < LEFT_COLLAPSE_THRESHOLD) {
          if (!get().leftCollapsed) change({ leftCollapsed: true });
          return;
        }
        change({ leftPaneWidth: clamp(width, LEFT_MIN, LEFT_MAX) });
      },
      setMiddlePaneWidth: (width) => {
        if (get().leftCollapsed && width < MIDDLE_COLLAPSE_THRESHOLD) {
          if (!get().middleCollapsed) change({ middleCollapsed: true });
          return;
        }
        change({ middlePaneWidth: clamp(width, MIDDLE_MIN, MIDDLE_MAX) });
      },
      collapseLeft: () => change({ leftCollapsed: true }),
      collapseMiddle: () => {
        if (get().leftCollapsed) change({ middleCollapsed: true });
      },
      // Showing the navigation pane again brings the list back with it: the
      // list may only be hidden while the navigation pane is.
      expandLeft: () => change({ leftCollapsed: false, middleCollapsed: false }),
      expandMiddle: () => change({ middleCollapsed: false }),
      loadPersistedWidths: () => set(parsePersistedWidths(storage.read(PANE_WIDTHS_KEY))),
    };
  });
}

/** The page's one layout store. */
export const useLayoutStore = createLayoutStore();
