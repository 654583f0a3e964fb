// The benchmark for the desktop program, injected into its page: every
// statement goes through the host's SQL bridge to its SQLite file.
import { desktopBackend } from '../../src/store/desktop/desktopBackend';
import { runEntriesBench } from '../entriesBench';

/** Starts the run and leaves its outcome on `window.velliqBenchResult`. */
export function start(count: number): void {
  const w = window as unknown as { velliqBenchResult?: unknown };
  w.velliqBenchResult = undefined;
  desktopBackend()
    .open('velliq-bench.db')
    .then((opened) => runEntriesBench(opened.connection, count, { writeAheadLog: true }))
    .then(
      (figures) => (w.velliqBenchResult = { figures }),
      (error) => (w.velliqBenchResult = { error: String(error?.stack ?? error) }),
    );
}
