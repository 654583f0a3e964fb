// `make bench`'s last word: one table of every budgeted figure, its budget,
// the reference measured in the same run and pass/fail, read from the
// results file the benchmarks append to (benchResults.mjs).
//   node ui/bench/benchTable.mjs [results.jsonl]
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { BENCH_BUDGETS } from './benchBudgets.mjs';
import { benchResultsPath } from './benchResults.mjs';

/**
 * The figures of each benchmark by name, from the results file's text. A
 * later line of the same benchmark replaces an earlier one; a line that is
 * not a `{ bench, figures }` object is reported in `skipped` and ignored.
 */
export function readBenchResults(text) {
  const results = {};
  const skipped = [];
  text.split('\n').forEach((line, index) => {
    if (line.trim() === '') return;
    let record;
    try {
      record = JSON.parse(line);
    } catch {
      skipped.push(index + 1);
      return;
    }
    if (typeof record?.bench !== 'string' || record.figures === null || typeof record.figures !== 'object') {
      skipped.push(index + 1);
      return;
    }
    results[record.bench] = record.figures;
  });
  return { results, skipped };
}

const format = (value, unit) => (value === undefined ? '—' : `${value >= 100 ? Math.round(value) : Number(value.toFixed(1))} ${unit}`);

function judge(budget, value, reference) {
  if (value === undefined) return 'not measured';
  if (!budget) return 'no budget';
  if (budget.max !== undefined) return value <= budget.max ? 'pass' : 'FAIL';
  if (reference === undefined || reference <= 0) return 'no reference';
  return value <= budget.ratio * reference ? 'pass' : 'FAIL';
}

/**
 * One row per budgeted figure: `{ figure, value, budget, reference, result }`
 * as display text, `result` being "pass", "FAIL", "not measured" (the
 * benchmark did not record it), "no reference" (a ratio budget without its
 * reference) or "no budget" (shown for comparison only).
 */
export function benchTableRows(results, budgets = BENCH_BUDGETS) {
  return budgets.map(({ figure, unit, budget, referenceLabel, pick }) => {
    const { value, reference } = pick(results);
    const budgetText = !budget ? '—' : budget.max !== undefined ? `≤ ${budget.max} ${unit}` : `≤ ${budget.ratio} × reference`;
    let referenceText = reference === undefined ? '—' : `${format(reference, unit)} (${referenceLabel})`;
    if (budget?.ratio !== undefined && value !== undefined && reference > 0) referenceText += `, ratio ${(value / reference).toFixed(2)}`;
    return { figure, value: format(value, unit), budget: budgetText, reference: referenceText, result: judge(budget, value, reference) };
  });
}

/** The rows laid out as a plain-text table with a header line. */
export function renderBenchTable(rows) {
  const columns = ['figure', 'value', 'budget', 'reference', 'result'];
  const widths = columns.map((column) => Math.max(column.length, ...rows.map((row) => row[column].length)));
  const line = (cells) =>
    cells
      .map((cell, i) => cell.padEnd(widths[i]))
      .join('  ')
      .trimEnd();
  return [line(columns), line(widths.map((w) => '-'.repeat(w))), ...rows.map((row) => line(columns.map((c) => row[c])))].join('\n');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const file = process.argv[2] ?? benchResultsPath();
  let text = '';
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    console.error(`[bench] no results in ${file}: ${error.message}`);
  }
  const { results, skipped } = readBenchResults(text);
  if (skipped.length) console.error(`[bench] ignored malformed lines ${skipped.join(', ')} of ${file}`);
  const rows = benchTableRows(results);
  console.log(`\nbudgets (${file})`);
  console.log(renderBenchTable(rows));
  const failed = rows.filter((row) => row.result === 'FAIL').length;
  const missing = rows.filter((row) => row.result === 'not measured').length;
  console.log(`${rows.length} figures: ${failed} over budget, ${missing} not measured`);
}
