// The benchmark page for a browser: the in-browser SQLite engine in its worker
// with the origin-private file system, exactly as the program uses it.
import { browserBackend } from '../../src/store/browser/browserBackend';
import { runEntriesBench, type BenchFigures } from '../entriesBench';

declare global {
  interface Window {
    runBrowserBench?: (count: number) => Promise<BenchFigures>;
  }
}

window.runBrowserBench = async (count) => {
  const opened = await browserBackend().open('velliq-bench.db');
  try {
    return await runEntriesBench(opened.connection, count);
  } finally {
    await opened.close();
  }
};
