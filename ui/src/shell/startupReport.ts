/**
 * Marks the first list page once it has been drawn and, inside the desktop
 * program, reports the page's share of start-up then: one console line "[startup] {…}" with the
 * navigation timing, the script downloads and every milestone (startupTrace).
 * The host passes console lines to standard output only while its debug
 * messages are on, which is how the start-up benchmark reads them.
 */
import { markStartup, startupMarks } from '../platform/startupTrace';

const FIRST_LIST_ROW = '.velliq-entry-row';
// A start that never reaches a list (signed out, locked) stops watching after this.
const GIVE_UP_MS = 60_000;

function report(): void {
  const navigation = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming | undefined;
  const scripts = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).filter(
    (entry) => entry.initiatorType === 'script' || entry.name.endsWith('.js') || entry.name.endsWith('.wasm'),
  );
  const round = (ms: number) => Math.round(ms * 10) / 10;
  console.info(
    '[startup] ' +
      JSON.stringify({
        timeOrigin: performance.timeOrigin,
        responseEnd: navigation ? round(navigation.responseEnd) : null,
        domInteractive: navigation ? round(navigation.domInteractive) : null,
        domContentLoaded: navigation ? round(navigation.domContentLoadedEventEnd) : null,
        scriptFiles: scripts.length,
        scriptsLoadedBy: round(Math.max(0, ...scripts.map((entry) => entry.responseEnd))),
        marks: startupMarks(),
      }),
  );
}

/**
 * Watches for the first list row; two frames after it appears, marks "first
 * list page" (work deferred until then starts) and, when `print` is set,
 * reports.
 */
export function reportStartupOnFirstList({ print }: { print: boolean }): void {
  if (typeof MutationObserver === 'undefined' || typeof document === 'undefined') return;
  const observer = new MutationObserver(() => {
    if (!document.querySelector(FIRST_LIST_ROW)) return;
    stop();
    // The second frame callback runs once the frame holding the rows has been drawn.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        markStartup('first list page');
        if (print) report();
      }),
    );
  });
  const timer = setTimeout(() => stop(), GIVE_UP_MS);
  function stop() {
    observer.disconnect();
    clearTimeout(timer);
  }
  observer.observe(document.documentElement, { childList: true, subtree: true });
}
