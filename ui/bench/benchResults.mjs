// The one place benchmarks leave their figures for `make bench`'s final table:
// each run appends one JSON line per benchmark to a results file. The table
// (benchTable.mjs) reads the file; a later line of the same benchmark wins.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

/** The results file: VELLIQ_BENCH_RESULTS when set, else build/bench/results.jsonl in the checkout. */
export function benchResultsPath() {
  return process.env.VELLIQ_BENCH_RESULTS || path.join(repoRoot, 'build/bench/results.jsonl');
}

/**
 * Appends `{ bench, at, load, figures }` as one line to the results file.
 * `figures` is the benchmark's own result object (plain JSON); the table
 * picks the values it knows by their names. Never throws: a results file
 * that cannot be written is logged and the benchmark's printed figures stand.
 */
export function recordBenchFigures(bench, figures) {
  const file = benchResultsPath();
  const line = JSON.stringify({ bench, at: new Date().toISOString(), load: os.loadavg()[0], figures });
  try {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    // One write call per line, so two benchmarks appending never interleave within a line.
    fs.appendFileSync(file, `${line}\n`);
  } catch (error) {
    console.error(`[bench] could not record figures of ${bench} in ${file}: ${error.message}`);
  }
}
