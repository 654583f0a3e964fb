import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLayoutStore, parsePersistedWidths, PANE_WIDTHS_KEY, type LayoutState } from './paneSizes';

function storeWith(stored: Record<string, string> = {}) {
  const data = new Map(Object.entries(stored));
  const store = createLayoutStore({ read: (k) => data.get(k) ?? null, write: (k, v) => (data.set(k, v), true) });
  return { store, data };
}

type Step = [op: keyof LayoutState, arg?: number];
const sizes = (s: LayoutState) => ({
  left: s.leftPaneWidth,
  middle: s.middlePaneWidth,
  leftCollapsed: s.leftCollapsed,
  middleCollapsed: s.middleCollapsed,
});

describe('pane sizing', () => {
  it.each<{ name: string; steps: Step[]; expected: ReturnType<typeof sizes> }>([
    {
      name: 'a left drag to 139 hides the navigation pane',
      steps: [['setLeftPaneWidth', 139]],
      expected: { left: 220, middle: 300, leftCollapsed: true, middleCollapsed: false },
    },
    {
      name: 'a left drag to 150 sets the minimum 180',
      steps: [['setLeftPaneWidth', 150]],
      expected: { left: 180, middle: 300, leftCollapsed: false, middleCollapsed: false },
    },
    {
      name: 'a left drag past the maximum stops at 320',
      steps: [['setLeftPaneWidth', 900]],
      expected: { left: 320, middle: 300, leftCollapsed: false, middleCollapsed: false },
    },
    {
      name: 'with the navigation shown, a list drag below 200 sets 240',
      steps: [['setMiddlePaneWidth', 120]],
      expected: { left: 220, middle: 240, leftCollapsed: false, middleCollapsed: false },
    },
    {
      name: 'with the navigation hidden, a list drag below 200 hides the list',
      steps: [['collapseLeft'], ['setMiddlePaneWidth', 199]],
      expected: { left: 220, middle: 300, leftCollapsed: true, middleCollapsed: true },
    },
    {
      name: 'hiding the list alone does nothing while the navigation shows',
      steps: [['collapseMiddle']],
      expected: { left: 220, middle: 300, leftCollapsed: false, middleCollapsed: false },
    },
    {
      name: 'double click on the list divider hides both; the first restore brings the list',
      steps: [['collapseLeft'], ['collapseMiddle'], ['expandMiddle']],
      expected: { left: 220, middle: 300, leftCollapsed: true, middleCollapsed: false },
    },
    {
      name: 'the second restore brings the navigation pane',
      steps: [['collapseLeft'], ['collapseMiddle'], ['expandMiddle'], ['expandLeft']],
      expected: { left: 220, middle: 300, leftCollapsed: false, middleCollapsed: false },
    },
    {
      name: 'showing the navigation never leaves the list hidden',
      steps: [['collapseLeft'], ['collapseMiddle'], ['expandLeft']],
      expected: { left: 220, middle: 300, leftCollapsed: false, middleCollapsed: false },
    },
  ])('$name', ({ steps, expected }) => {
    const { store } = storeWith();
    for (const [op, arg] of steps) (store.getState()[op] as (w?: number) => void)(arg);
    expect(sizes(store.getState())).toEqual(expected);
  });
});

describe('stored pane sizes', () => {
  it.each([
    [
      'widths out of range, list hidden without the navigation',
      '{"left": 9999, "middle": 10, "leftCollapsed": false, "middleCollapsed": true}',
      { leftPaneWidth: 320, middlePaneWidth: 240, leftCollapsed: false, middleCollapsed: false },
    ],
    [
      'both hidden',
      '{"left": 200, "middle": 260, "leftCollapsed": true, "middleCollapsed": true}',
      { leftPaneWidth: 200, middlePaneWidth: 260, leftCollapsed: true, middleCollapsed: true },
    ],
    ['list hidden with no left flag stored', '{"middleCollapsed": true}', { middleCollapsed: false }],
    ['wrong types are skipped', '{"left": "250", "middle": null, "leftCollapsed": "yes"}', {}],
    ['not JSON', '{left: 1', {}],
    ['JSON but not an object', '42', {}],
    ['nothing stored', null, {}],
  ])('%s', (_name, text, expected) => {
    expect(parsePersistedWidths(text)).toEqual(expected);
  });

  describe('saving', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it('writes only the last state, 500 ms after the last change, and reads it back', () => {
      const { store, data } = storeWith();
      store.getState().setLeftPaneWidth(250);
      vi.advanceTimersByTime(400);
      store.getState().setMiddlePaneWidth(410);
      vi.advanceTimersByTime(400);
      expect(data.has(PANE_WIDTHS_KEY)).toBe(false);
      vi.advanceTimersByTime(100);
      expect(JSON.parse(data.get(PANE_WIDTHS_KEY)!)).toEqual({ left: 250, middle: 410, leftCollapsed: false, middleCollapsed: false });

      const reloaded = storeWith(Object.fromEntries(data)).store;
      reloaded.getState().loadPersistedWidths();
      expect(sizes(reloaded.getState())).toEqual({ left: 250, middle: 410, leftCollapsed: false, middleCollapsed: false });
    });
  });
});
