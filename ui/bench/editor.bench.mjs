// Editor benchmark: open a 1 MB entry in the entry pane, keystroke-to-paint
// latency while typing in it (p50/p95), and the session's save (seal, write,
// tag index) p95 with 10,000 entries stored, measured
//   1. in Debian's Chromium on a test-mode build (the real app, OPFS database),
//   2. in the desktop program through the host's SQL bridge (when built).
// BENCH_ENTRIES overrides the count. Prints one table of figures (ms).
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const KEYSTROKES = 80;
const SAVES = 60;
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-editor-bench-'));

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

function summary(openMs, keys, saves) {
  const round = (v) => Math.round(v * 10) / 10;
  return {
    'open 1 MB entry': round(openMs),
    'keystroke p50': round(percentile(keys, 50)),
    'keystroke p95': round(percentile(keys, 95)),
    [`save p95 at ${count}`]: round(percentile(saves, 95)),
  };
}

async function inChromium() {
  const { startEntryBrowser, openSignedInTab, createEntry, sql } = await import('../tests/browser/entryPage.mjs');
  const { bigEntryText, SMALL_TEXT } = await bundleShared();
  const env = await startEntryBrowser();
  try {
    const page = await openSignedInTab(env, { width: 1280, height: 860 });
    const small = await createEntry(page, 'note', { text: SMALL_TEXT });
    await sql(
      page,
      'runAsync',
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
       INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status)
       SELECT 'bench-' || i, NULL, 'note', e.encrypted_blob, e.nonce, e.created_at, e.updated_at, 'synced' FROM n, entries e WHERE e.id = ?`,
      [count - 1, small],
    );
    const big = await createEntry(page, 'note', { text: bigEntryText() });
    const openMs = await page.evaluate(async (id) => {
      const started = performance.now();
      window.__velliqTest.navigate(`/notes?id=${id}`);
      while (!document.querySelector(`[data-entry-id="${id}"] .cm-content`)) await new Promise((r) => setTimeout(r, 1));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return performance.now() - started;
    }, big);
    await page.evaluate(() => {
      window.__keys = [];
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.focus();
      view.dispatch({ selection: { anchor: Math.floor(view.state.doc.length / 2) } });
      document.addEventListener(
        'keydown',
        (event) => {
          const at = event.timeStamp;
          requestAnimationFrame(() => setTimeout(() => window.__keys.push(performance.now() - at), 0));
        },
        true,
      );
    });
    await page.keyboard.type('typing into a very large entry '.repeat(3).slice(0, KEYSTROKES), { delay: 25 });
    await page.waitForTimeout(300);
    const keys = await page.evaluate(() => window.__keys);
    const saves = [];
    for (let i = 0; i < SAVES; i++)
      saves.push(await page.evaluate(([id, t]) => window.__velliqTest.entries.save(id, t), [small, `${SMALL_TEXT}\n${i}`]));
    await page.close();
    return summary(openMs, keys, saves);
  } finally {
    await env.stop();
  }
}

let shared;
async function bundleShared() {
  shared ??= await (async () => {
    await build({
      configFile: false,
      logLevel: 'error',
      build: {
        outDir: path.join(work, 'shared'),
        emptyOutDir: true,
        lib: { entry: path.join(here, 'page/editorBenchShared.ts'), formats: ['es'], fileName: () => 'shared.js' },
      },
    });
    return import(pathToFileURL(path.join(work, 'shared/shared.js')).href);
  })();
  return shared;
}

async function inDesktop() {
  if (!fs.existsSync(path.join(repoRoot, 'build/bin/velliq'))) return { skipped: 'the desktop program is not built' };
  const outDir = path.join(work, 'desktop');
  await build({
    configFile: false,
    logLevel: 'error',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      cssCodeSplit: false,
      lib: {
        entry: path.join(here, 'page/editorBench.ts'),
        formats: ['iife'],
        name: 'velliqEditorBenchBundle',
        fileName: () => 'editor.js',
      },
    },
  });
  const script = await fsp.readFile(path.join(outDir, 'editor.js'), 'utf8');
  const css = (await fsp.readdir(outDir))
    .filter((f) => f.endsWith('.css'))
    .map((f) => fs.readFileSync(path.join(outDir, f), 'utf8'))
    .join('\n');
  const { startDesktop } = await import(pathToFileURL(path.join(repoRoot, 'host/tests/e2e/harness.mjs')).href);
  const desktop = await startDesktop();
  const run = (body, ...args) =>
    desktop.executeAsync(
      `const done = arguments[arguments.length - 1];
       const args = Array.prototype.slice.call(arguments, 0, -1);
       (${body})(...args).then((value) => done({ ok: true, value }), (e) => done({ ok: false, failure: String(e && e.stack || e) }));`,
      ...args,
    );
  const value = (outcome) => {
    if (!outcome.ok) throw new Error(outcome.failure);
    return outcome.value;
  };
  try {
    await desktop.open('/');
    await desktop.execute(
      `${script}\nconst style = document.createElement('style'); style.textContent = arguments[0]; document.head.appendChild(style); return true;`,
      css,
    );
    const id = value(await run('async (n) => window.velliqEditorBench.prepare(n)', count));
    const openMs = value(await run('async (id) => window.velliqEditorBench.open(id)', id));
    await desktop.execute(() => {
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.focus();
      view.dispatch({ selection: { anchor: Math.floor(view.state.doc.length / 2) } });
    });
    for (let i = 0; i < KEYSTROKES / 8; i++) await desktop.sendKeys('.cm-content', 'typing. ');
    await new Promise((r) => setTimeout(r, 500));
    const keys = await desktop.execute('return window.velliqEditorKeys');
    const saves = value(await run('async (n) => window.velliqEditorBench.saves("bench-1", n)', SAVES));
    return summary(openMs, keys, saves);
  } finally {
    await desktop.stop();
  }
}

const results = {};
try {
  for (const [name, fn] of [
    ['chromium', inChromium],
    ['desktop', inDesktop],
  ]) {
    try {
      results[name] = await fn();
    } catch (error) {
      results[name] = { failed: String(error?.message ?? error).split('\n')[0] };
    }
  }
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}
const figures = {};
for (const [where, outcome] of Object.entries(results))
  for (const [figure, v] of Object.entries(outcome)) (figures[figure] ??= {})[where] = v;
console.log(`editor at ${count} entries (ms; budgets: keystroke p95 <= 16, open <= 200, desktop save p95 <= 10)`);
console.table(figures);
(await import('./benchResults.mjs')).recordBenchFigures('editor', results);
if (Object.values(results).some((r) => r.failed)) process.exitCode = 1;
