import { describe, expect, it } from 'vitest';
// @ts-expect-error plain ES module of the bench scripts, without type declarations
import { BENCH_BUDGETS, figureAt } from '../../../bench/benchBudgets.mjs';
// @ts-expect-error plain ES module of the bench scripts, without type declarations
import { benchTableRows, readBenchResults, renderBenchTable } from '../../../bench/benchTable.mjs';

const BUDGETS = [
  { figure: 'absolute', unit: 'ms', budget: { max: 100 }, pick: (r: any) => ({ value: figureAt(r.a, 'v') }) },
  {
    figure: 'ratio',
    unit: 'ms',
    budget: { ratio: 1.5 },
    referenceLabel: 'native',
    pick: (r: any) => ({ value: figureAt(r.b, 'v'), reference: figureAt(r.b, 'ref') }),
  },
];

describe('the budget table', () => {
  it.each([
    ['at the budget passes', { a: { v: 100 } }, 'absolute', 'pass'],
    ['over the budget fails', { a: { v: 100.5 } }, 'absolute', 'FAIL'],
    ['a missing benchmark is not measured', {}, 'absolute', 'not measured'],
    ['a non-number figure is not measured', { a: { v: 'fast' } }, 'absolute', 'not measured'],
    ['a NaN figure is not measured', { a: { v: Number.NaN } }, 'absolute', 'not measured'],
    ['within the ratio passes', { b: { v: 30, ref: 20 } }, 'ratio', 'pass'],
    ['beyond the ratio fails', { b: { v: 31, ref: 20 } }, 'ratio', 'FAIL'],
    ['a ratio without its reference cannot pass', { b: { v: 1 } }, 'ratio', 'no reference'],
    ['a zero reference cannot pass', { b: { v: 0, ref: 0 } }, 'ratio', 'no reference'],
  ])('%s', (_name, results, figure, expected) => {
    const row = benchTableRows(results, BUDGETS).find((r: { figure: string }) => r.figure === figure);
    expect(row.result).toBe(expected);
  });

  it('shows the ratio to the reference beside it', () => {
    const [, row] = benchTableRows({ b: { v: 30, ref: 20 } }, BUDGETS);
    expect(row.reference).toBe('20 ms (native), ratio 1.50');
  });

  it('keeps the last record of a benchmark and reports lines it cannot read', () => {
    const text = [
      '{"bench":"sync","figures":{"noChangeSync":140}}',
      'not json',
      '{"bench":"sync","figures":{"noChangeSync":80}}',
      '{"bench":"sync","figures":null}',
      '["bench"]',
      '',
    ].join('\n');
    const { results, skipped } = readBenchResults(text);
    expect(results).toEqual({ sync: { noChangeSync: 80 } });
    expect(skipped).toEqual([2, 4, 5]);
  });

  it('picks every figure the benchmarks record under their own names', () => {
    // The names each benchmark records (see the recordBenchFigures call at the end of each).
    const recorded = {
      startup: { coldStartMs: 900, referenceStartMs: 800, idlePssMiB: 200, referenceIdlePssMiB: 190 },
      unlock: { desktopMs: 20, nativeMs: 18, chromiumMs: 50 },
      editor: {
        desktop: { 'open 1 MB entry': 50, 'keystroke p95': 8, 'save p95 at 10000': 4 },
        chromium: { 'open 1 MB entry': 60, 'keystroke p95': 9 },
      },
      entries: { 'desktop (SQL bridge)': { firstJournalPageMs: 5, statementMedianMs: 0.2 } },
      lists: { firstListPageMs: 40 },
      listsDesktop: { firstListPageMs: 60, emptyListMs: 20 },
      search: {
        'desktop (SQL bridge)': { buildMs: 700, queryP95Ms: 10 },
        'chromium (opfs-sahpool)': { buildMs: 800, queryP95Ms: 12 },
      },
      sync: {
        'desktop (SQL bridge)': {
          'first full pull': 2000,
          'reference: the pull requests alone': 900,
          'no-change sync run (median of 5)': 50,
        },
        'chromium (opfs-sahpool)': {
          'first full pull': 2100,
          'reference: the pull requests alone': 950,
          'no-change sync run (median of 5)': 60,
        },
      },
      transfer: { exportMs: 1000, importTotalMs: 5000, calibrationLoopMs: 120 },
    };
    const rows = benchTableRows(recorded, BENCH_BUDGETS);
    expect(rows.filter((row: { result: string }) => row.result !== 'pass' && row.result !== 'no budget')).toEqual([]);
    expect(renderBenchTable(rows).split('\n')).toHaveLength(BENCH_BUDGETS.length + 2);
  });
});
