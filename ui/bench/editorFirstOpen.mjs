// The editor's first open of a 1 MB entry in a fresh page, against a second
// open in the same page: what the first use of the editor's code costs, and
// how much of it the app's idle warm-up takes off the open. Each trial is a
// new page (fresh compiled code): the warm-up runs (skipped with
// BENCH_WARM=0), the page rests, then two opens are timed to their first
// paint. Not part of `make bench`; run by hand:
//   node ui/bench/editorFirstOpen.mjs            (BENCH_TRIALS=n, default 6)
// Prints per-trial figures (ms), the medians and the load. BENCH_TRACE=1
// also traces each open and prints the renderer's time per kind of work.
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { bundleEditorPage } from './editorBundle.mjs';

const trials = Number(process.env.BENCH_TRIALS ?? 6);
const warm = process.env.BENCH_WARM !== '0';
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-first-open-'));

const TRACED = [
  'UpdateLayoutTree',
  'Layout',
  'PrePaint',
  'Paint',
  'Layerize',
  'RasterTask',
  'FunctionCall',
  'ParseAuthorStyleSheet',
  'MajorGC',
  'MinorGC',
];

/** Runs `open` under a trace; resolves with its answer and the ms per kind of renderer work. */
async function traced(page, open) {
  if (!process.env.BENCH_TRACE) return { answer: await open(), work: {} };
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'blink', 'cc'];
  await session.send('Tracing.start', { traceConfig: { includedCategories: categories }, transferMode: 'ReportEvents' });
  const answer = await open();
  const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.end');
  await done;
  await session.detach();
  const work = {};
  for (const e of events) if (e.ph === 'X' && TRACED.includes(e.name)) work[e.name] = (work[e.name] ?? 0) + e.dur / 1000;
  return { answer, work };
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
try {
  const script = (await bundleEditorPage(work, 'editorFirstOpen.ts', 'firstOpen')).script;
  const { bigEntryText } = await import(pathToFileURL((await bundleEditorPage(work, 'editorBenchShared.ts', 'shared', 'es')).file).href);
  const text = bigEntryText();
  const { launchBrowser } = await import('../tests/browser/harness.mjs');
  const browser = await launchBrowser();
  const rows = [];
  try {
    for (let i = 0; i < trials; i++) {
      const page = await browser.context.newPage();
      await page.setViewportSize({ width: 1280, height: 860 });
      await page.setContent('<!doctype html><html><body style="margin:0"></body></html>');
      await page.addScriptTag({ content: script });
      const warmUpMs = warm ? await page.evaluate(() => window.velliqFirstOpen.warmUp()) : 0;
      await page.waitForTimeout(500);
      const first = await traced(page, () => page.evaluate((t) => window.velliqFirstOpen.open(t), text));
      await page.waitForTimeout(500);
      const second = await traced(page, () => page.evaluate((t) => window.velliqFirstOpen.open(t), text));
      await page.close();
      rows.push({
        first: first.answer.ms,
        'first built': first.answer.built,
        second: second.answer.ms,
        'second built': second.answer.built,
        'warm-up': warmUpMs,
      });
      const rounded = (k, v) => (typeof v === 'number' ? Math.round(v * 10) / 10 : v);
      console.log(JSON.stringify(rows.at(-1), rounded));
      if (process.env.BENCH_TRACE)
        console.log(`  traced, first: ${JSON.stringify(first.work, rounded)}\n  second: ${JSON.stringify(second.work, rounded)}`);
    }
  } finally {
    await browser.close();
  }
  const medians = Object.fromEntries(Object.keys(rows[0]).map((k) => [k, Math.round(median(rows.map((r) => r[k])) * 10) / 10]));
  console.log(`medians of ${trials} (warm-up ${warm ? 'on' : 'off'}): ${JSON.stringify(medians)}`);
  console.log(`load average: ${fs.readFileSync('/proc/loadavg', 'utf8').trim()}`);
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}
