// Where the open of a 1 MB entry spends its time in Chromium: sets up the
// editor benchmark's database (10,000 entries and one 1 MB entry, in the real
// app page), starts the DevTools CPU profiler, opens the big entry by its
// address as the benchmark does, and stops once the editor is painted. Prints
// each busy stretch of the main thread (from the navigation on) with the
// functions that took the most self and total time in it.
// Not part of `make bench`; run by hand: node ui/bench/editorOpenProfile.mjs
// (BENCH_ENTRIES overrides the count; PROFILE_OUT=file keeps the .cpuprofile;
// PROFILE_RUNS=n profiles n opens, going back to the list in between;
// PROFILE_OFF=1 only times the opens; PROFILE_MINIFIED=1 uses the shipped, minified build).
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'vite';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const here = path.dirname(new URL(import.meta.url).pathname);
const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const runs = Number(process.env.PROFILE_RUNS ?? 1);
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-open-profile-'));

await build({
  configFile: false,
  logLevel: 'error',
  build: {
    outDir: path.join(work, 'shared'),
    emptyOutDir: true,
    lib: { entry: path.join(here, 'page/editorBenchShared.ts'), formats: ['es'], fileName: () => 'shared.js' },
  },
});
const { bigEntryText, SMALL_TEXT } = await import(pathToFileURL(path.join(work, 'shared/shared.js')).href);
const { openSignedInTab } = await import('../tests/browser/entryPage.mjs');
const { seedEditorEntries } = await import('./editorSeed.mjs');
const { openFromList } = await import('./editorOpen.mjs');
const { launchBrowser, serveUi, repoRoot } = await import('../tests/browser/harness.mjs');

/** The test-mode interface layer built without minifying, so the profile names real functions. */
async function startReadableBrowser() {
  const dir = path.join(work, 'ui');
  const run = promisify(execFile);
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
  await run(process.execPath, args, { cwd: repoRoot, maxBuffer: 16 * 1024 * 1024 });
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

/** Busy stretches of the sampled main thread: runs of samples outside idle, with their functions. */
function busyStretches(profile, startedAt, openMs) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parents = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parents.set(c, n.id);
  const label = (n) => `${n.callFrame.functionName || '(anonymous)'} ${path.basename(n.callFrame.url || '')}:${n.callFrame.lineNumber + 1}`;
  const stretches = [];
  let current = null;
  let t = profile.startTime;
  for (let i = 0; i < profile.samples.length; i++) {
    t += profile.timeDeltas[i];
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const node = nodes.get(profile.samples[i]);
    const name = node.callFrame.functionName;
    if (name === '(idle)') {
      if (current && t / 1000 - current.end > 2) current = null;
      continue;
    }
    if (!current) stretches.push((current = { start: t / 1000, end: t / 1000, self: new Map(), total: new Map(), ms: 0 }));
    current.end = t / 1000 + dt;
    current.ms += dt;
    current.self.set(label(node), (current.self.get(label(node)) ?? 0) + dt);
    const seen = new Set();
    for (let id = node.id; id !== undefined; id = parents.get(id)) {
      const l = label(nodes.get(id));
      if (seen.has(l)) continue;
      seen.add(l);
      current.total.set(l, (current.total.get(l) ?? 0) + dt);
    }
  }
  const top = (map, n) =>
    [...map]
      .sort((a, b) => b[1] - a[1])
      .slice(0, n)
      .map(([l, ms]) => `${ms.toFixed(1).padStart(7)}  ${l}`);
  // The profiler starts just before the click; the click lands a few ms later.
  const clickedAt = startedAt;
  for (const s of stretches.filter((s) => s.ms >= 4 && s.end >= clickedAt - 5 && s.start <= clickedAt + openMs + 400)) {
    console.log(`\n-- busy ${(s.start - startedAt).toFixed(0)}..${(s.end - startedAt).toFixed(0)} ms: ${s.ms.toFixed(1)} ms sampled`);
    console.log('   self:');
    for (const line of top(s.self, 12)) console.log(`   ${line}`);
    console.log('   total:');
    for (const line of top(s.total, 30)) console.log(`   ${line}`);
  }
}

const env = await startReadableBrowser();
try {
  const page = await openSignedInTab(env, { width: 1280, height: 860 });
  const { small, big } = await seedEditorEntries(page, { count, smallText: SMALL_TEXT, bigText: bigEntryText() });
  const session = await page.context().newCDPSession(page);
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 200 });
  // PROFILE_WARM=1 opens a small entry first, to tell first-use costs from the big entry's own.
  if (process.env.PROFILE_WARM) console.log(`warm-up open of a small entry: ${(await openFromList(page, small)).toFixed(1)} ms`);
  for (let run = 0; run < runs; run++) {
    if (process.env.PROFILE_OFF) {
      console.log(
        `==== open ${run + 1}: ${(await openFromList(page, big)).toFixed(1)} ms, not profiled (load ${(await fsp.readFile('/proc/loadavg', 'utf8')).trim()})`,
      );
      await page.evaluate(() => window.__velliqTest.navigate('/notes'));
      continue;
    }
    const opened = openFromList(page, big, () => session.send('Profiler.start'));
    const openMs = await opened;
    await page.waitForTimeout(300);
    const { profile } = await session.send('Profiler.stop');
    if (process.env.PROFILE_OUT) await fsp.writeFile(`${process.env.PROFILE_OUT}.${run}.cpuprofile`, JSON.stringify(profile));
    console.log(`\n==== open ${run + 1}: ${openMs.toFixed(1)} ms (load ${(await fsp.readFile('/proc/loadavg', 'utf8')).trim()})`);
    busyStretches(profile, profile.startTime / 1000, openMs);
    await page.evaluate(() => window.__velliqTest.navigate('/notes'));
  }
  await page.close();
} finally {
  await env.stop();
  await fsp.rm(work, { recursive: true, force: true });
}
