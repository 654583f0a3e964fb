// The sync benchmark inside the desktop program: every statement goes through
// the host's SQL bridge to its SQLite file.
import { desktopBackend } from '../../src/store/desktop/desktopBackend';
import { clientFor, type HandedSession } from './pageClient';
import { runSyncBench } from './syncBench';

/** Starts the run and leaves its outcome on `window.velliqBenchResult`. */
export function start(session: HandedSession, pushCount: number): void {
  const w = window as unknown as { velliqBenchResult?: unknown };
  w.velliqBenchResult = undefined;
  Promise.all([desktopBackend().open('velliq-sync-bench.db'), clientFor(session)])
    .then(([opened, client]) => runSyncBench(opened.connection, client, pushCount, { writeAheadLog: true }))
    .then(
      (figures) => (w.velliqBenchResult = { figures }),
      (error) => (w.velliqBenchResult = { error: String(error?.stack ?? error) }),
    );
}
