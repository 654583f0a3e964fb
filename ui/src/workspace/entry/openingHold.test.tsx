// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { isUserWaiting } from '../../platform/userWaiting';
import { useBackgroundHeldWhileOpening } from './openingHold';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
});

function Pane({ entryId, shown }: { entryId: string | null; shown: boolean }) {
  useBackgroundHeldWhileOpening(entryId, shown);
  return null;
}

function show(entryId: string | null, shown: boolean): void {
  root ??= createRoot(document.createElement('div'));
  act(() => root!.render(createElement(Pane, { entryId, shown })));
}

const afterFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

describe('background work held while an entry opens', () => {
  it('is held from the start of an open until the frame after the entry is shown, and again for the next entry', async () => {
    show('a', false);
    expect(isUserWaiting()).toBe(true);
    show('a', true);
    // The frame that draws the entry is still part of the open.
    expect(isUserWaiting()).toBe(true);
    await afterFrame();
    expect(isUserWaiting()).toBe(false);
    show('b', false);
    expect(isUserWaiting()).toBe(true);
    show(null, false);
    expect(isUserWaiting()).toBe(false);
  });

  it('leaving before the entry is shown releases the hold', () => {
    show('a', false);
    expect(isUserWaiting()).toBe(true);
    act(() => root?.unmount());
    root = null;
    expect(isUserWaiting()).toBe(false);
  });
});
