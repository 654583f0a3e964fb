// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setUpPage } from './pageSetup';

afterEach(() => {
  vi.useRealTimers();
});

describe('page set-up', () => {
  // One page per test file: set-up is once per page by design, so the cases share it.
  const warn = vi.fn();
  console.warn = warn;
  const toggleSearch = vi.fn();
  setUpPage({ nativeHost: false, toggleSearch });
  setUpPage({ nativeHost: true, toggleSearch });

  it('a second run adds nothing: one of each head element, one hotkey listener', () => {
    expect(document.querySelectorAll('#velliq-brand-head, #velliq-no-select, #velliq-fonts')).toHaveLength(3);
    expect(document.querySelectorAll('link[rel="manifest"]')).toHaveLength(1);
    toggleSearch.mockClear();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, cancelable: true }));
    expect(toggleSearch).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ key: 'k', ctrlKey: true }, true],
    [{ key: 'K', metaKey: true }, true],
    [{ key: 'k' }, false],
    [{ key: 'j', ctrlKey: true }, false],
    [{ key: 'k', ctrlKey: true, shiftKey: true }, false],
  ])('keydown %j toggles search: %s', (init, toggles) => {
    toggleSearch.mockClear();
    const event = new KeyboardEvent('keydown', { ...init, cancelable: true });
    window.dispatchEvent(event);
    expect(toggleSearch).toHaveBeenCalledTimes(toggles ? 1 : 0);
    expect(event.defaultPrevented).toBe(toggles);
  });

  it('drops only the two known library warnings', () => {
    warn.mockClear();
    console.warn('props.pointerEvents is deprecated. Use style.pointerEvents');
    console.warn('Image: style.tintColor is deprecated. Use props.tintColor');
    console.warn('Something else is deprecated');
    console.warn({ message: 'props.pointerEvents is deprecated' });
    expect(warn.mock.calls.map(([first]) => first)).toEqual([
      'Something else is deprecated',
      { message: 'props.pointerEvents is deprecated' },
    ]);
  });

  it('marks the body while scrolling and clears it 900 ms after the last scroll or wheel', () => {
    vi.useFakeTimers();
    document.dispatchEvent(new Event('scroll'));
    expect(document.body.classList.contains('velliq-scrolling')).toBe(true);
    vi.advanceTimersByTime(800);
    window.dispatchEvent(new WheelEvent('wheel'));
    vi.advanceTimersByTime(800);
    expect(document.body.classList.contains('velliq-scrolling')).toBe(true);
    vi.advanceTimersByTime(100);
    expect(document.body.classList.contains('velliq-scrolling')).toBe(false);
  });

  it('leaves the context menu alone outside the desktop program', () => {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});
