// The sync benchmark in a browser: the in-browser SQLite engine in its worker
// with the origin-private file system, as the program uses it.
import { browserBackend } from '../../src/store/browser/browserBackend';
import { clientFor, type HandedSession } from './pageClient';
import { runSyncBench, type SyncBenchFigures } from './syncBench';

declare global {
  interface Window {
    runSyncBench?: (session: HandedSession, pushCount: number) => Promise<SyncBenchFigures>;
  }
}

window.runSyncBench = async (session, pushCount) => {
  const opened = await browserBackend().open('velliq-sync-bench.db');
  try {
    return await runSyncBench(opened.connection, await clientFor(session), pushCount);
  } finally {
    await opened.close();
  }
};
