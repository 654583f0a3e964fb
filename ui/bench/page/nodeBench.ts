// The same benchmark in Node on the browser's SQLite build, in memory: the
// engine's own cost without a worker, OPFS or the desktop bridge around it.
import { openMemoryConnection } from '../../src/store/testing/memoryConnection';
import { runEntriesBench, type BenchFigures } from '../entriesBench';

export async function runNodeBench(count: number): Promise<BenchFigures> {
  const db = await openMemoryConnection();
  try {
    return await runEntriesBench(db, count);
  } finally {
    db.close();
  }
}
