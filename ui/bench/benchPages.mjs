// Runs a built benchmark where the program runs: a page in Debian's Chromium,
// or a script injected into the desktop program (through WebDriver, in the
// program's own page and store). The page or script sets its figures; these
// helpers only carry them back, so every bench reports them the same way.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const desktopHarness = path.join(repoRoot, 'host/tests/e2e/harness.mjs');

/**
 * Serves the built page folder `dir`, opens its index.html in Chromium and
 * returns what `window[runner](...args)` resolves to. `isolated` serves the
 * page cross-origin isolated. The browser and the server stop either way.
 */
export async function runInChromiumPage(dir, runner, args = [], { isolated = false } = {}) {
  const { serveUi, launchBrowser } = await import('../tests/browser/harness.mjs');
  const server = await serveUi({ dir, isolated });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction((name) => typeof window[name] === 'function', runner);
    return await page.evaluate(([name, values]) => window[name](...values), [runner, args]);
  } finally {
    await browser.close();
    await server.close();
  }
}

/** Whether the desktop program and its test harness are built here. */
export function desktopProgramBuilt() {
  return fs.existsSync(desktopHarness) && fs.existsSync(path.join(repoRoot, 'build/bin/velliq'));
}

/**
 * Starts the desktop program, injects `script` (an iife bundle defining
 * `velliqBench`) followed by `start` (statements that may use `arguments`,
 * which are `args`), then polls `window.velliqBenchResult` until it holds
 * `figures` (returned) or `error` (thrown), for at most `minutes`. Returns
 * `{ skipped }` when the program is not built. The program stops either way.
 */
export async function runInDesktopProgram(script, start, args = [], { minutes = 20, pollMs = 2000 } = {}) {
  if (!desktopProgramBuilt()) return { skipped: 'the desktop program is not built' };
  const { startDesktop } = await import(pathToFileURL(desktopHarness).href);
  const desktop = await startDesktop();
  try {
    await desktop.open('/');
    await desktop.execute(`${script}\n${start}\nreturn true;`, ...args);
    const deadline = Date.now() + minutes * 60_000;
    for (;;) {
      const outcome = await desktop.execute('return window.velliqBenchResult ?? null');
      if (outcome?.error) throw new Error(outcome.error);
      if (outcome?.figures) return outcome.figures;
      if (Date.now() > deadline) throw new Error(`the desktop run did not finish within ${minutes} minutes`);
      await new Promise((resolve) => setTimeout(resolve, pollMs));
    }
  } finally {
    await desktop.stop();
  }
}

/** Turns `{ engine: { figure: value } }` into `{ figure: { engine: value } }` for one table. */
export function figuresByEngine(results) {
  const figures = {};
  for (const [engine, outcome] of Object.entries(results)) {
    for (const [figure, value] of Object.entries(outcome)) (figures[figure] ??= {})[engine] = value;
  }
  return figures;
}
