// The search benchmark in Node on the browser's SQLite build, in memory, plus
// the memory the index holds and, for comparison, a general-purpose index
// (MiniSearch with no stored fields and the same tokenizer) on the same texts.
import MiniSearch from 'minisearch';
import { openMemoryConnection } from '../../src/store/testing/memoryConnection';
import { FullTextIndex } from '../../src/workspace/search/fullTextIndex';
import { tokenize } from '../../src/workspace/search/tokenize';
import { searchCorpus } from '../searchCorpus';
import { runSearchBench, type SearchFigures } from './searchBench';

export async function runNodeSearchBench(count: number): Promise<SearchFigures> {
  const db = await openMemoryConnection();
  try {
    return await runSearchBench(db, count);
  } finally {
    db.close();
  }
}

/** The collected heap plus typed-array contents, which live outside it. */
function heapAfterCollection(): number {
  (globalThis as { gc?: () => void }).gc?.();
  const usage = process.memoryUsage();
  return usage.heapUsed + usage.arrayBuffers;
}

/** Heap held by an index of `count` entries (needs node --expose-gc), and MiniSearch's build time. */
export function runNodeExtras(count: number): Record<string, number | string> {
  const texts = searchCorpus(count);
  const before = heapAfterCollection();
  // Processor time as well as wall time: on a shared, loaded machine the wall
  // clock also counts the time other processes held the processor.
  const cpuBefore = process.cpuUsage();
  const wallBefore = performance.now();
  const index = new FullTextIndex<null>();
  texts.forEach((text, i) => index.add({ id: String(i), title: text.slice(0, text.indexOf('\n')), tags: '', content: text, stored: null }));
  index.prepare();
  const cpu = process.cpuUsage(cpuBefore);
  const wall = performance.now() - wallBefore;
  const held = heapAfterCollection() - before;
  const figures: Record<string, number | string> = {
    indexOnlyFreshProcessMs: Math.round(wall),
    indexOnlyFreshProcessCpuMs: Math.round((cpu.user + cpu.system) / 1000),
    indexHeapMiB: Math.round((held / 1048576) * 10) / 10,
    textMiB: Math.round((texts.reduce((n, t) => n + t.length * 2, 0) / 1048576) * 10) / 10,
  };
  if (index.documentCount !== count) throw new Error('index lost documents');
  if (process.env.BENCH_SKIP_MINISEARCH !== '1') {
    const start = performance.now();
    const miniCpu = process.cpuUsage();
    const mini = new MiniSearch({ fields: ['title', 'content'], storeFields: [], tokenize, processTerm: (t) => t });
    mini.addAll(texts.map((text, i) => ({ id: i, title: text.slice(0, text.indexOf('\n')), content: text })));
    figures.miniSearchIndexOnlyMs = Math.round(performance.now() - start);
    const spent = process.cpuUsage(miniCpu);
    figures.miniSearchIndexOnlyCpuMs = Math.round((spent.user + spent.system) / 1000);
  }
  return figures;
}
