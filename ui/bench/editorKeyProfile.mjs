// Where one typed key goes in the editor over a 1 MB entry in Chromium: sets
// up the editor benchmark's database in the real app page (a readable
// test-mode build), opens the big entry from the list, puts the cursor in the
// middle, and profiles typing with the DevTools CPU profiler. Prints the
// functions with the most self and total time per key, and how many keys
// were typed, so runs of different length compare.
// Not part of `make bench`; run by hand: node ui/bench/editorKeyProfile.mjs
// (BENCH_ENTRIES overrides the count, 2,000 by default; PROFILE_KEYS the
// keys typed, 50 by default; PROFILE_OUT=file keeps the .cpuprofiles;
// PROFILE_MINIFIED=1 uses the shipped, minified build). The same keys are then
// typed into a bare CodeMirror view over the same text, and into one with the
// Markdown language, as the references.
// PROFILE_TRACE=1 records a rendering trace instead of a CPU profile and prints,
// per key, the browser's own work: style recalculations and the elements they
// touched, layouts with their dirty objects and roots, paints and their area,
// compositing updates, and which nodes were invalidated and why. PROFILE_CSS
// adds a style sheet to the app's page before typing, to try a style change.
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { build } from 'vite';
import { countReactRenders, traceTyping } from './editorKeyTrace.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const count = Number(process.env.BENCH_ENTRIES ?? 2_000);
const keys = Number(process.env.PROFILE_KEYS ?? 50);
const KEY_GAP_MS = 65;
const PHRASE = 'typing into a very large entry ';
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-key-profile-'));

await build({
  configFile: false,
  logLevel: 'error',
  build: {
    outDir: path.join(work, 'shared'),
    emptyOutDir: true,
    lib: { entry: path.join(here, 'page/editorBenchShared.ts'), formats: ['es'], fileName: () => 'shared.js' },
  },
});
await build({
  configFile: false,
  logLevel: 'error',
  define: { 'process.env.NODE_ENV': '"production"' },
  build: {
    outDir: path.join(work, 'reference'),
    emptyOutDir: true,
    target: 'es2022',
    lib: {
      entry: path.join(here, 'page/editorReference.ts'),
      formats: ['iife'],
      name: 'velliqBench_reference',
      fileName: () => 'reference.js',
    },
  },
});
const referenceScript = await fsp.readFile(path.join(work, 'reference/reference.js'), 'utf8');
const { bigEntryText, SMALL_TEXT } = await import(pathToFileURL(path.join(work, 'shared/shared.js')).href);
const { openSignedInTab, startEntryBrowser } = await import('../tests/browser/entryPage.mjs');
const { seedEditorEntries } = await import('./editorSeed.mjs');
const { openFromList } = await import('./editorOpen.mjs');
const { launchBrowser, serveUi, repoRoot } = await import('../tests/browser/harness.mjs');

/** The test-mode interface layer built without minifying, so the profile names real functions. */
async function startReadableBrowser() {
  const dir = path.join(work, 'ui');
  const vite = path.join(repoRoot, 'node_modules/vite/bin/vite.js');
  const args = [
    vite,
    'build',
    '--config',
    'ui/vite.config.ts',
    '--mode',
    'test',
    '--outDir',
    dir,
    '--logLevel',
    'error',
    '--minify',
    'false',
  ];
  await promisify(execFile)(process.execPath, args, { cwd: repoRoot, maxBuffer: 16 * 1024 * 1024 });
  const server = await serveUi({ dir });
  const browser = await launchBrowser();
  return {
    url: server.url,
    context: browser.context,
    stop: async () => {
      await browser.close();
      await server.close();
    },
  };
}

/** Self and total time per function over the whole profile, idle left out. */
function perFunction(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parents = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parents.set(c, n.id);
  const label = (n) => `${n.callFrame.functionName || '(anonymous)'} ${path.basename(n.callFrame.url || '')}:${n.callFrame.lineNumber + 1}`;
  const self = new Map();
  const total = new Map();
  let busy = 0;
  for (let i = 0; i < profile.samples.length; i++) {
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const node = nodes.get(profile.samples[i]);
    if (node.callFrame.functionName === '(idle)') continue;
    busy += dt;
    self.set(label(node), (self.get(label(node)) ?? 0) + dt);
    const seen = new Set();
    for (let id = node.id; id !== undefined; id = parents.get(id)) {
      const l = label(nodes.get(id));
      if (seen.has(l)) continue;
      seen.add(l);
      total.set(l, (total.get(l) ?? 0) + dt);
    }
  }
  return { self, total, busy };
}

/** The longest stretches of main-thread work (idle gaps under 1 ms joined), each with its heaviest functions. */
function longestStretches(profile, count) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parents = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parents.set(c, n.id);
  const label = (n) => `${n.callFrame.functionName || '(anonymous)'} ${path.basename(n.callFrame.url || '')}:${n.callFrame.lineNumber + 1}`;
  const stretches = [];
  let current = null;
  let t = profile.startTime / 1000;
  for (let i = 0; i < profile.samples.length; i++) {
    t += profile.timeDeltas[i] / 1000;
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const node = nodes.get(profile.samples[i]);
    if (node.callFrame.functionName === '(idle)') {
      if (current && t - current.end > 1) current = null;
      continue;
    }
    if (!current) stretches.push((current = { start: t, end: t, ms: 0, total: new Map() }));
    current.end = t + dt;
    current.ms += dt;
    const seen = new Set();
    for (let id = node.id; id !== undefined; id = parents.get(id)) {
      const l = label(nodes.get(id));
      if (seen.has(l)) continue;
      seen.add(l);
      current.total.set(l, (current.total.get(l) ?? 0) + dt);
    }
  }
  return stretches
    .sort((a, b) => b.ms - a.ms)
    .slice(0, count)
    .map((s) => ({
      at: s.start - profile.startTime / 1000,
      ms: s.ms,
      top: [...s.total].sort((a, b) => b[1] - a[1]).slice(1, 9),
    }));
}

const env = process.env.PROFILE_MINIFIED ? await startEntryBrowser() : await startReadableBrowser();
try {
  if (process.env.PROFILE_TRACE) await countReactRenders(env.context);
  const page = await openSignedInTab(env, { width: 1280, height: 860 });
  const { big } = await seedEditorEntries(page, { count, smallText: SMALL_TEXT, bigText: bigEntryText() });
  console.log(`open: ${(await openFromList(page, big)).toFixed(1)} ms`);
  await page.evaluate(() => {
    const view = document.querySelector('.cm-content').cmTile.root.view;
    view.focus();
    view.dispatch({ selection: { anchor: Math.floor(view.state.doc.length / 2) }, scrollIntoView: true });
  });
  // An experiment's extra style sheet, added to the page before typing (PROFILE_CSS).
  if (process.env.PROFILE_CSS) await page.addStyleTag({ content: process.env.PROFILE_CSS });
  await page.waitForTimeout(1500);
  const session = await page.context().newCDPSession(page);
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 100 });
  const text = PHRASE.repeat(Math.ceil(keys / PHRASE.length)).slice(0, keys);
  // Counts the view's updates (one per dispatched batch of transactions) while the keys are typed.
  // Counts the view's updates, and times each edit's update and its plugins' part of it.
  const countUpdates = () =>
    page.evaluate(() => {
      const view = [...document.querySelectorAll('.cm-content')].at(-1).cmTile.root.view;
      const update = view.update.bind(view);
      const updatePlugins = view.updatePlugins.bind(view);
      // Tasks of 50 ms or more while typing: what keys wait behind.
      window.__velliqLongTasks?.disconnect();
      const longTasks = [];
      window.__velliqLongTasks = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration)));
      window.__velliqLongTasks.observe({ type: 'longtask' });
      // Each key's wait from its event to the frame drawn after it, as the editor benchmark takes it.
      const keyMs = [];
      if (!window.__velliqKeysTimed) {
        window.__velliqKeysTimed = true;
        document.addEventListener(
          'keydown',
          (event) => {
            const at = event.timeStamp;
            requestAnimationFrame(() => setTimeout(() => window.__velliqUpdates.keyMs.push(performance.now() - at), 0));
          },
          true,
        );
      }
      const counts = (window.__velliqUpdates = {
        keyMs,
        longTasks,
        all: 0,
        edits: 0,
        editMs: [],
        pluginMs: [],
        textBuilds: 0,
        timers: 0,
        frames: 0,
      });
      // Whole-document strings built (a long document's toString), and timers and frames asked for.
      const docClass = Object.getPrototypeOf(view.state.doc);
      if (!docClass.__velliqCounted) {
        const toString = docClass.toString;
        docClass.toString = function () {
          if (this.length > 100_000) window.__velliqUpdates.textBuilds += 1;
          return toString.call(this);
        };
        docClass.__velliqCounted = true;
      }
      if (!window.__velliqTimersCounted) {
        window.__velliqTimersCounted = true;
        const setTimer = window.setTimeout;
        window.setTimeout = function (...args) {
          window.__velliqUpdates.timers += 1;
          // Who armed it: the first frame of the caller, for the breakdown below.
          const caller =
            (new Error().stack ?? '')
              .split('\n')[2]
              ?.trim()
              .replace(/\(.*\/(.*?):\d+\)$/, '($1)') ?? '?';
          const by = (window.__velliqUpdates.timersBy ??= {});
          by[caller] = (by[caller] ?? 0) + 1;
          return setTimer.apply(this, args);
        };
        const frame = window.requestAnimationFrame;
        window.requestAnimationFrame = function (...args) {
          window.__velliqUpdates.frames += 1;
          return frame.apply(this, args);
        };
      }
      let plugins = 0;
      view.updatePlugins = (u) => {
        const t = performance.now();
        updatePlugins(u);
        plugins += performance.now() - t;
      };
      view.update = (transactions) => {
        counts.all += 1;
        const edit = transactions.some((tr) => tr.docChanged);
        plugins = 0;
        const t = performance.now();
        update(transactions);
        if (edit) {
          counts.edits += 1;
          counts.editMs.push(performance.now() - t);
          counts.pluginMs.push(plugins);
        }
      };
    });
  const percentileOf = (xs, p) =>
    [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.max(0, Math.ceil((p / 100) * xs.length) - 1))] ?? 0;
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1] ?? 0;
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / Math.max(1, xs.length);
  const describeUpdates = (u) =>
    `view updates: ${u.all} (${u.edits} with an edit); an edit's update ${median(u.editMs).toFixed(3)} ms median, ` +
    `${mean(u.editMs).toFixed(3)} mean, of which plugins ${median(u.pluginMs).toFixed(3)} median, ${mean(u.pluginMs).toFixed(3)} mean; ` +
    `key to frame p50 ${percentileOf(u.keyMs, 50).toFixed(1)} / p95 ${percentileOf(u.keyMs, 95).toFixed(1)} ms; ` +
    `long tasks (>= 50 ms): ${u.longTasks.length}, ${u.longTasks.reduce((a, b) => a + b, 0).toFixed(0)} ms in all, ` +
    `longest ${Math.max(0, ...u.longTasks).toFixed(0)} ms; ` +
    `per key: whole-text builds ${(u.textBuilds / keys).toFixed(2)}, timers armed ${(u.timers / keys).toFixed(2)}, frames asked ${(u.frames / keys).toFixed(2)}`;
  const profileTyping = async (name) => {
    await countUpdates();
    await session.send('Profiler.start');
    await page.keyboard.type(text, { delay: KEY_GAP_MS });
    await page.waitForTimeout(200);
    const { profile } = await session.send('Profiler.stop');
    if (process.env.PROFILE_OUT) await fsp.writeFile(`${process.env.PROFILE_OUT}.${name}.cpuprofile`, JSON.stringify(profile));
    const { self, total, busy } = perFunction(profile);
    const top = (map, n) =>
      [...map]
        .sort((a, b) => b[1] - a[1])
        .slice(0, n)
        .map(([l, ms]) => `${(ms / keys).toFixed(2).padStart(7)}  ${l}`);
    console.log(
      `\n==== ${name}: ${keys} keys, busy ${(busy / keys).toFixed(2)} ms per key (load ${(await fsp.readFile('/proc/loadavg', 'utf8')).trim()})`,
    );
    const updates = await page.evaluate(() => window.__velliqUpdates);
    console.log(describeUpdates(updates));
    console.log('self, ms per key:');
    for (const line of top(self, 25)) console.log(`  ${line}`);
    console.log('total, ms per key:');
    for (const line of top(total, 50)) console.log(`  ${line}`);
    console.log('longest stretches of work (what the slowest keys wait behind):');
    for (const stretch of longestStretches(profile, 6)) {
      console.log(`  at ${stretch.at.toFixed(0)} ms: ${stretch.ms.toFixed(1)} ms`);
      for (const [l, ms] of stretch.top) console.log(`    ${ms.toFixed(1).padStart(6)}  ${l}`);
    }
  };
  const measureTyping = process.env.PROFILE_TRACE
    ? async (name) => {
        await countUpdates();
        await traceTyping(page, session, name, keys, () => page.keyboard.type(text, { delay: KEY_GAP_MS }));
        const updates = await page.evaluate(() => window.__velliqUpdates);
        console.log(describeUpdates(updates));
        for (const [caller, n] of Object.entries(updates.timersBy ?? {})
          .sort((a, b) => b[1] - a[1])
          .slice(0, 6))
          console.log(`  ${(n / keys).toFixed(2).padStart(7)} timers per key  ${caller}`);
      }
    : profileTyping;
  await measureTyping('ours');
  await page.evaluate(() => window.__velliqTest.navigate('/notes'));
  await page.addScriptTag({ content: referenceScript });
  await page.evaluate((t) => window.velliqEditorReference.mountBare(t, false), bigEntryText());
  await page.waitForTimeout(1500);
  await measureTyping('bare CodeMirror');
  // The same editor with the Markdown language (its parse and stock highlighting): what the app's
  // Markdown work would cost without its own extensions.
  await page.evaluate((t) => window.velliqEditorReference.mountBare(t, true), bigEntryText());
  await page.waitForTimeout(1500);
  await measureTyping('bare CodeMirror + Markdown');
  await page.close();
} finally {
  await env.stop();
  await fsp.rm(work, { recursive: true, force: true });
}
