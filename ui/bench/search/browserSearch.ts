// The search benchmark page for a browser: the in-browser database in its worker on OPFS.
import { browserBackend } from '../../src/store/browser/browserBackend';
import { runSearchBench, type SearchFigures } from './searchBench';

declare global {
  interface Window {
    runSearchBench?: (count: number) => Promise<SearchFigures>;
  }
}

window.runSearchBench = async (count) => {
  const opened = await browserBackend().open('velliq-search-bench.db');
  try {
    return await runSearchBench(opened.connection, count);
  } finally {
    await opened.close();
  }
};
