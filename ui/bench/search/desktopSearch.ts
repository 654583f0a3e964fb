// The search benchmark inside the desktop program: rows come through the host's SQL bridge.
import { desktopBackend } from '../../src/store/desktop/desktopBackend';
import { indexInWorker } from '../../src/workspace/search/indexClient';
import { runSearchBench } from './searchBench';

/**
 * Starts the run and leaves its outcome on `window.velliqBenchResult`.
 * `workerPath` is the program's own built search worker (this script is
 * injected as a classic script, which cannot bundle a module worker).
 */
export function start(count: number, workerPath: string): void {
  const w = window as unknown as { velliqBenchResult?: unknown };
  w.velliqBenchResult = undefined;
  const startInWorker = () => indexInWorker(new Worker(new URL(workerPath, location.href), { type: 'module', name: 'velliq-search' }));
  desktopBackend()
    .open('velliq-search-bench.db')
    .then((opened) => runSearchBench(opened.connection, count, startInWorker))
    .then(
      (figures) => (w.velliqBenchResult = { figures }),
      (error) => (w.velliqBenchResult = { error: String(error?.stack ?? error) }),
    );
}
