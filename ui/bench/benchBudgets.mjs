// The rows of `make bench`'s final table: which figure of which benchmark,
// its budget, and the reference measured in the same run (when there is one).
// `pick` reads the benchmark's recorded result object; a name that is missing
// (a benchmark that was skipped or failed) leaves the row "not measured".

/** The value at `keys` below `figures`; a RegExp key matches the first name it fits. */
export function figureAt(figures, ...keys) {
  let node = figures;
  for (const key of keys) {
    if (node === null || typeof node !== 'object') return undefined;
    node = key instanceof RegExp ? Object.entries(node).find(([name]) => key.test(name))?.[1] : node[key];
  }
  return typeof node === 'number' && Number.isFinite(node) ? node : undefined;
}

const DESKTOP_SEARCH = 'desktop (SQL bridge)';
const CHROMIUM_SEARCH = 'chromium (opfs-sahpool)';

/**
 * Every budgeted figure. `budget` is `{ max }` (value ≤ max) or `{ ratio }`
 * (value ≤ ratio × the same run's reference). `pick(results)` gets the
 * figures of every benchmark by benchmark name and answers `{ value, reference }`.
 */
export const BENCH_BUDGETS = [
  {
    figure: 'cold start: exec → first list page, key in keychain (desktop)',
    unit: 'ms',
    budget: { max: 1000 },
    referenceLabel: 'minimal WebKitGTK window, one page',
    pick: (r) => ({ value: figureAt(r.startup, 'coldStartMs'), reference: figureAt(r.startup, 'referenceStartMs') }),
  },
  {
    figure: 'idle memory: PSS of program + WebKit processes (desktop)',
    unit: 'MiB',
    budget: { max: 250 },
    referenceLabel: 'minimal WebKitGTK window, one page',
    pick: (r) => ({ value: figureAt(r.startup, 'idlePssMiB'), reference: figureAt(r.startup, 'referenceIdlePssMiB') }),
  },
  {
    figure: 'unlock: passphrase → key derived (desktop)',
    unit: 'ms',
    budget: { ratio: 1.5 },
    referenceLabel: 'native libsodium Argon2id',
    pick: (r) => ({ value: figureAt(r.unlock, 'desktopMs'), reference: figureAt(r.unlock, 'nativeMs') }),
  },
  {
    figure: 'unlock: passphrase → key derived (Chromium, WebAssembly)',
    unit: 'ms',
    budget: null,
    referenceLabel: 'native libsodium Argon2id',
    pick: (r) => ({ value: figureAt(r.unlock, 'chromiumMs'), reference: figureAt(r.unlock, 'nativeMs') }),
  },
  {
    figure: 'save p95 at 10,000 entries (desktop)',
    unit: 'ms',
    budget: { max: 10 },
    pick: (r) => ({ value: figureAt(r.editor, 'desktop', /^save p95/) }),
  },
  {
    figure: 'open a 1 MB entry (desktop)',
    unit: 'ms',
    budget: { max: 200 },
    pick: (r) => ({ value: figureAt(r.editor, 'desktop', /^open /) }),
  },
  {
    figure: 'open a 1 MB entry (Chromium)',
    unit: 'ms',
    budget: { max: 200 },
    pick: (r) => ({ value: figureAt(r.editor, 'chromium', /^open /) }),
  },
  {
    figure: 'keystroke → paint p95 (desktop)',
    unit: 'ms',
    budget: { max: 16 },
    pick: (r) => ({ value: figureAt(r.editor, 'desktop', 'keystroke p95') }),
  },
  {
    figure: 'keystroke → paint p95 (Chromium)',
    unit: 'ms',
    budget: { max: 16 },
    pick: (r) => ({ value: figureAt(r.editor, 'chromium', 'keystroke p95') }),
  },
  {
    figure: 'first list page at 10,000 entries (desktop, query)',
    unit: 'ms',
    budget: { max: 100 },
    referenceLabel: 'one trivial statement',
    pick: (r) => ({
      value: figureAt(r.entries, 'desktop (SQL bridge)', 'firstJournalPageMs'),
      reference: figureAt(r.entries, 'desktop (SQL bridge)', 'statementMedianMs'),
    }),
  },
  {
    figure: 'first list page on open (desktop)',
    unit: 'ms',
    budget: { max: 100 },
    referenceLabel: 'an empty list opened',
    pick: (r) => ({ value: figureAt(r.listsDesktop, 'firstListPageMs'), reference: figureAt(r.listsDesktop, 'emptyListMs') }),
  },
  {
    figure: 'first list page on open (Chromium)',
    unit: 'ms',
    budget: null,
    pick: (r) => ({ value: figureAt(r.lists, 'firstListPageMs') }),
  },
  {
    figure: 'search index build (desktop)',
    unit: 'ms',
    budget: { max: 1000 },
    pick: (r) => ({ value: figureAt(r.search, DESKTOP_SEARCH, 'buildMs') }),
  },
  {
    figure: 'search index build (Chromium)',
    unit: 'ms',
    budget: { max: 1000 },
    pick: (r) => ({ value: figureAt(r.search, CHROMIUM_SEARCH, 'buildMs') }),
  },
  {
    figure: 'search query p95 (desktop)',
    unit: 'ms',
    budget: { max: 30 },
    pick: (r) => ({ value: figureAt(r.search, DESKTOP_SEARCH, 'queryP95Ms') }),
  },
  {
    figure: 'search query p95 (Chromium)',
    unit: 'ms',
    budget: { max: 30 },
    pick: (r) => ({ value: figureAt(r.search, CHROMIUM_SEARCH, 'queryP95Ms') }),
  },
  {
    figure: 'first full pull of 10,000 entries (desktop)',
    unit: 'ms',
    budget: { max: 3000 },
    referenceLabel: 'the pull requests alone',
    pick: (r) => ({
      value: figureAt(r.sync, /^desktop/, 'first full pull'),
      reference: figureAt(r.sync, /^desktop/, 'reference: the pull requests alone'),
    }),
  },
  {
    figure: 'no-change sync run at 10,000 entries (desktop)',
    unit: 'ms',
    budget: { max: 100 },
    pick: (r) => ({ value: figureAt(r.sync, /^desktop/, /^no-change sync run/) }),
  },
  {
    figure: 'first full pull of 10,000 entries (Chromium)',
    unit: 'ms',
    budget: { max: 3000 },
    referenceLabel: 'the pull requests alone',
    pick: (r) => ({
      value: figureAt(r.sync, /^chromium/, 'first full pull'),
      reference: figureAt(r.sync, /^chromium/, 'reference: the pull requests alone'),
    }),
  },
  {
    figure: 'no-change sync run at 10,000 entries (Chromium)',
    unit: 'ms',
    budget: { max: 100 },
    pick: (r) => ({ value: figureAt(r.sync, /^chromium/, /^no-change sync run/) }),
  },
  {
    figure: 'export of 10,000 entries',
    unit: 'ms',
    budget: { max: 3000 },
    referenceLabel: 'a 1e8-step loop',
    pick: (r) => ({ value: figureAt(r.transfer, 'exportMs'), reference: figureAt(r.transfer, 'calibrationLoopMs') }),
  },
  {
    figure: 'import of a 5,000-file archive',
    unit: 'ms',
    budget: { max: 10000 },
    referenceLabel: 'a 1e8-step loop',
    pick: (r) => ({ value: figureAt(r.transfer, 'importTotalMs'), reference: figureAt(r.transfer, 'calibrationLoopMs') }),
  },
];
