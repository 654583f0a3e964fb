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

  describe('scroll indicator', () => {
    const scrolling = (el: Element) => el.classList.contains('velliq-scrolling');
    /** outer (a scroller) > inner (a scroller) > leaf, and a sibling scroller beside outer. */
    function scrollers() {
      document.body.replaceChildren();
      const make = (parent: Element, overflow: string, overflowing: boolean) => {
        const el = document.createElement('div');
        el.style.overflowY = overflow;
        Object.defineProperty(el, 'scrollHeight', { value: overflowing ? 500 : 100 });
        Object.defineProperty(el, 'clientHeight', { value: 100 });
        parent.appendChild(el);
        return el;
      };
      const outer = make(document.body, 'auto', true);
      const inner = make(outer, 'scroll', true);
      const leaf = make(inner, 'visible', true);
      const sibling = make(document.body, 'auto', true);
      const short = make(sibling, 'auto', false);
      return { outer, inner, leaf, sibling, short };
    }

    it('marks only the element that scrolled, each on its own 900 ms timer', () => {
      vi.useFakeTimers();
      const { outer, inner, sibling } = scrollers();
      inner.dispatchEvent(new Event('scroll'));
      expect([scrolling(inner), scrolling(outer), scrolling(document.body)]).toEqual([true, false, false]);
      vi.advanceTimersByTime(800);
      // A second container scrolled while the first still shows its thumb.
      sibling.dispatchEvent(new Event('scroll'));
      expect([scrolling(inner), scrolling(sibling)]).toEqual([true, true]);
      vi.advanceTimersByTime(100);
      expect([scrolling(inner), scrolling(sibling)]).toEqual([false, true]);
      vi.advanceTimersByTime(700);
      sibling.dispatchEvent(new Event('scroll'));
      vi.advanceTimersByTime(800);
      expect(scrolling(sibling)).toBe(true);
      vi.advanceTimersByTime(100);
      expect(scrolling(sibling)).toBe(false);
    });

    it('the viewport scrolling marks the root element and nothing inside it', () => {
      vi.useFakeTimers();
      const { outer } = scrollers();
      document.dispatchEvent(new Event('scroll'));
      expect([scrolling(document.documentElement), scrolling(document.body), scrolling(outer)]).toEqual([true, false, false]);
      vi.advanceTimersByTime(900);
      expect(scrolling(document.documentElement)).toBe(false);
    });

    it.each([
      ['a wheel over a nested scroller marks that scroller', 'leaf', 'inner'],
      ['a wheel over a scroller with nothing to scroll marks the one around it', 'short', 'sibling'],
      ['a wheel over the page outside every scroller marks nothing', 'body', null],
    ] as const)('%s', (_name, over, expected) => {
      vi.useFakeTimers();
      const els: Record<string, Element> = { ...scrollers(), body: document.body };
      els[over].dispatchEvent(new WheelEvent('wheel', { deltaY: 40, bubbles: true }));
      const marked = Object.keys(els).filter((name) => scrolling(els[name]));
      expect(marked).toEqual(expected ? [expected] : []);
      vi.advanceTimersByTime(900);
      expect(Object.keys(els).filter((name) => scrolling(els[name]))).toEqual([]);
    });
  });

  it('leaves the context menu alone outside the desktop program', () => {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});
