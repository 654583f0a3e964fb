// The search benchmark inside the desktop program: rows come through the host's SQL bridge.
import { desktopBackend } from '../../src/store/desktop/desktopBackend';
import { runSearchBench } from './searchBench';

/** Starts the run and leaves its outcome on `window.velliqBenchResult`. */
export function start(count: number): void {
  const w = window as unknown as { velliqBenchResult?: unknown };
  w.velliqBenchResult = undefined;
  desktopBackend()
    .open('velliq-search-bench.db')
    .then((opened) => runSearchBench(opened.connection, count))
    .then(
      (figures) => (w.velliqBenchResult = { figures }),
      (error) => (w.velliqBenchResult = { error: String(error?.stack ?? error) }),
    );
}
