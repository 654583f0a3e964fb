/**
 * The scroll indicator: the element being scrolled carries the class
 * "velliq-scrolling" until 900 ms after its last scroll, so the brand style
 * can show that element's thumb while it moves and fade it afterwards.
 *
 * Only the scrolled element is marked, never an ancestor: a class on the body
 * would restyle every element in the document at the start and end of each
 * scroll (typing scrolls the editor through its cursor margin), while a class
 * on the scroller restyles that one element and its scroll bar.
 */

/** The class an element carries while it is being scrolled. */
export const SCROLLING_CLASS = 'velliq-scrolling';

/** How long after its last scroll an element keeps the class. */
export const SCROLL_IDLE_MS = 900;

/** The element whose scroll bar a scroll event moved: the root element for the viewport. */
function scrolledElement(target: EventTarget | null): Element | null {
  if (target instanceof Element) return target;
  if (target instanceof Document) return target.scrollingElement ?? target.documentElement;
  return null;
}

function canScroll(element: Element, vertical: boolean): boolean {
  const overflow = getComputedStyle(element)[vertical ? 'overflowY' : 'overflowX'];
  if (overflow !== 'auto' && overflow !== 'scroll') return false;
  return vertical ? element.scrollHeight > element.clientHeight : element.scrollWidth > element.clientWidth;
}

/**
 * The scroller a wheel over `target` addresses: the nearest ancestor that can
 * scroll in the wheel's direction. A wheel at a scroller's end moves nothing
 * and fires no scroll event, yet still shows that scroller's thumb.
 */
function wheeledElement(event: WheelEvent): Element | null {
  const vertical = Math.abs(event.deltaY) >= Math.abs(event.deltaX);
  for (let node = event.target instanceof Element ? event.target : null; node; node = node.parentElement) {
    if (node === document.body || node === document.documentElement) break;
    if (canScroll(node, vertical)) return node;
  }
  return null;
}

/**
 * Starts marking scrolled elements on `target` (the page's window). Each
 * marked element clears on its own timer, so a second container scrolled
 * while the first still shows its thumb leaves the first to fade on time.
 * Call once per page.
 */
export function installScrollIndicator(target: Window): void {
  const timers = new Map<Element, ReturnType<typeof setTimeout>>();
  const mark = (element: Element | null) => {
    if (!element) return;
    // Adding a class the element already has changes nothing and restyles nothing.
    element.classList.add(SCROLLING_CLASS);
    clearTimeout(timers.get(element));
    timers.set(
      element,
      setTimeout(() => {
        timers.delete(element);
        element.classList.remove(SCROLLING_CLASS);
      }, SCROLL_IDLE_MS),
    );
  };
  // Scroll events do not bubble; the capture phase on the window sees every one.
  const options = { capture: true, passive: true };
  target.addEventListener('scroll', (event) => mark(scrolledElement(event.target)), options);
  target.addEventListener('wheel', (event) => mark(wheeledElement(event)), options);
}
