// Desktop start-up and memory on a private headless desktop, median of runs:
//   reference      a minimal WebKitGTK window loading one page (minimal_window.c),
//   empty profile  exec → first page load finished (the welcome screen),
//   10,000 entries exec → first list page drawn, signed in with the key in the
//                  keychain (≈ 2 KB entries, 300 tags, sealed as the program
//                  seals them), with the start-up broken down by milestone:
//                  the host's (G_MESSAGES_DEBUG=velliq: main, web process,
//                  page load, asset decoding) and the page's ("[startup]"
//                  console line: scripts, libsodium, database, migrations,
//                  key, first list page).
// Idle memory: PSS summed over the program and every process below it
// (WebKit's web and network processes), a few seconds after it is ready.
// The signed-in runs need the backend's built port free; skipped otherwise.
// To compare two builds in the same conditions, run it alternately with
// BENCH_PROGRAM=/path/to/other/velliq; BENCH_PROGRAM_ENV='{"NAME":"value"}'
// adds environment variables to the program's runs only (not the reference's).
// BENCH_VARIANTS='{"a":{},"b":{"program":"/tmp/velliq-b","env":{"NAME":"v"}}}'
// times several builds or settings in one run, interleaved run by run with
// the reference and each other on the same seeded profile; the first one's
// figures are the ones recorded. BENCH_SHOTS=/folder saves a picture of the
// whole screen of every signed-in run at idle, to see what was measured.
// BENCH_SMAPS=1 prints, for the last signed-in run of each, every process's
// largest mappings at idle (anonymous memory, heap, each library).
// BENCH_LOGS=/folder keeps each signed-in run's whole output there (the
// host's trace and every asset it decoded, in order), to see what one run did.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { programPath, repoRoot, startDesktop } from '../tests/e2e/harness.mjs';
import { processTree } from './processTree.mjs';

const runs = Number(process.argv[2] ?? 7);
const entryCount = Number(process.env.BENCH_ENTRIES ?? 10_000);
const IDLE_SETTLE_MS = 3000;
const here = path.dirname(fileURLToPath(import.meta.url));
const program = process.env.BENCH_PROGRAM ? path.resolve(process.env.BENCH_PROGRAM) : programPath;
const programEnv = JSON.parse(process.env.BENCH_PROGRAM_ENV ?? '{}');
/** The builds or settings being timed, each { name, program, env }; one unless BENCH_VARIANTS names several. */
const variants = process.env.BENCH_VARIANTS
  ? Object.entries(JSON.parse(process.env.BENCH_VARIANTS)).map(([name, v]) => ({
      name,
      program: v.program ? path.resolve(v.program) : program,
      env: { ...programEnv, ...(v.env ?? {}) },
    }))
  : [{ name: 'program', program, env: programEnv }];
const shotsDir = process.env.BENCH_SHOTS ? path.resolve(process.env.BENCH_SHOTS) : null;
const logsDir = process.env.BENCH_LOGS ? path.resolve(process.env.BENCH_LOGS) : null;
const backendPort = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);

function pssKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(rollup.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** PSS in KiB by mapping (library file name, "[anon]", "[heap]"), largest first. */
function pssByMapping(pid) {
  const by = new Map();
  let mapping = '[anon]';
  try {
    for (const line of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
      const header = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
      if (header) mapping = path.basename(header[1]) || '[anon]';
      const pss = line.match(/^Pss:\s+(\d+) kB/);
      if (pss) by.set(mapping, (by.get(mapping) ?? 0) + Number(pss[1]));
    }
  } catch {
    // exited meanwhile
  }
  return [...by.entries()].sort((a, b) => b[1] - a[1]);
}

function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

/**
 * Starts `binary`, waits until its output contains `ready`, lets it settle and
 * measures PSS, then ends it. Resolves { startMs, pssKiB, byProcess, log,
 * spawnedAt (monotonic ms, the host's trace clock), spawnedAtEpoch }.
 */
async function oneRun(binary, env, ready, shot = null) {
  const spawnedAtEpoch = performance.timeOrigin + performance.now();
  const spawnedAt = nowMs();
  const child = spawn(binary, [], { env: { ...env, G_MESSAGES_DEBUG: 'velliq' }, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  const readyAt = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${path.basename(binary)} not ready within 60 s:\n${log.slice(-2000)}`)), 60000);
    // GLib writes debug messages to standard output, WebKit console lines too.
    for (const stream of [child.stdout, child.stderr])
      stream.on('data', (chunk) => {
        log += chunk;
        if (log.includes(ready)) {
          clearTimeout(timer);
          resolve(nowMs());
        }
      });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${path.basename(binary)} exited (${code}) before it was ready:\n${log.slice(-2000)}`));
    });
  });
  await new Promise((r) => setTimeout(r, IDLE_SETTLE_MS));
  if (shot) execFileSync('import', ['-window', 'root', shot], { env });
  const byProcess = processTree(child.pid).map((pid) => ({
    name: processName(pid),
    kib: pssKiB(pid),
    mappings: process.env.BENCH_SMAPS ? pssByMapping(pid).slice(0, 10) : [],
  }));
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await exited;
  return {
    startMs: readyAt - spawnedAt,
    pssKiB: byProcess.reduce((sum, p) => sum + p.kib, 0),
    byProcess,
    log,
    spawnedAt,
    spawnedAtEpoch,
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/** The start-up milestones of one signed-in run, in ms after exec, in order. */
function breakdown(run) {
  const steps = {};
  for (const [, name, at] of run.log.matchAll(/startup: (.+?) at ([\d.]+) ms/g)) steps[`host: ${name}`] ??= Number(at) - run.spawnedAt;
  const decodes = [...run.log.matchAll(/asset decoded: \S+ \d+ bytes in ([\d.]+) ms/g)].map((m) => Number(m[1]));
  const line = run.log.match(/\[startup\] (\{.*\})/);
  if (line) {
    const page = JSON.parse(line[1]);
    const offset = page.timeOrigin - run.spawnedAtEpoch;
    steps['page: navigation started'] = offset;
    if (page.responseEnd !== null) steps['page: document received'] = offset + page.responseEnd;
    // Resource timing lists no files of the program's own scheme in WebKitGTK; shown only when it does.
    if (page.scriptFiles > 0) steps[`page: ${page.scriptFiles} scripts downloaded`] = offset + page.scriptsLoadedBy;
    if (page.domInteractive !== null) steps['page: document parsed'] = offset + page.domInteractive;
    for (const [name, at] of Object.entries(page.marks)) steps[`page: ${name}`] = offset + at;
  }
  return {
    steps,
    assets: decodes.length,
    decodeMs: decodes.reduce((a, b) => a + b, 0),
  };
}

/** Median of script start → first list page over signed-in runs: the page's share, less touched by process start. */
function pagePart(results) {
  return median(
    results.map((r) => {
      const steps = breakdown(r).steps;
      return steps['page: first list page'] - steps['page: script start'];
    }),
  );
}

/**
 * The page's milestones of each signed-in run, in ms after its script start,
 * as medians in order: to compare variants step by step, since the page's
 * part moves much less with the load than the process start does.
 */
function pageSteps(results) {
  const runs = results.map((r) => breakdown(r).steps);
  const names = [...new Set(runs.flatMap((steps) => Object.keys(steps).filter((name) => name.startsWith('page: '))))];
  return names
    .map((name) => ({
      name: name.slice('page: '.length),
      at: median(runs.filter((steps) => steps[name] !== undefined).map((steps) => steps[name] - steps['page: script start'])),
    }))
    .filter(({ at }) => at >= 0)
    .sort((a, b) => a.at - b.at)
    .map(({ name, at }) => `${at.toFixed(0)} ${name}`)
    .join(' · ');
}

function summarise(label, results) {
  const starts = results.map((r) => r.startMs);
  const pss = results.map((r) => r.pssKiB / 1024);
  console.log(
    `${label.padEnd(46)} start median ${median(starts).toFixed(0)} ms (min ${Math.min(...starts).toFixed(0)}, max ${Math.max(...starts).toFixed(0)}), ` +
      `idle PSS median ${median(pss).toFixed(1)} MiB (min ${Math.min(...pss).toFixed(1)}, max ${Math.max(...pss).toFixed(1)})`,
  );
  // Per process, since the web process's collector moves the total by ±5–10 MiB from run to run.
  const names = [...new Set(results.flatMap((r) => r.byProcess.filter((p) => p.kib > 0).map((p) => p.name)))];
  const perProcess = names.map(
    (name) =>
      `${name} ${median(results.map((r) => r.byProcess.filter((p) => p.name === name).reduce((sum, p) => sum + p.kib, 0) / 1024)).toFixed(1)} MiB`,
  );
  console.log(`${''.padEnd(46)} median by process: ${perProcess.join(', ')}`);
  const last = results.at(-1).byProcess.filter((p) => p.kib > 0);
  console.log(`${''.padEnd(46)} last run by process: ${last.map((p) => `${p.name} ${(p.kib / 1024).toFixed(1)} MiB`).join(', ')}`);
  for (const p of last.filter((p) => p.mappings.length))
    console.log(`${''.padEnd(48)}${p.name}: ${p.mappings.map(([name, kib]) => `${name} ${(kib / 1024).toFixed(1)}`).join(', ')}`);
  return { startMs: median(starts), pssMiB: median(pss) };
}

/** Compiles the minimal reference window into the build folder. */
function buildReference() {
  const out = path.join(repoRoot, 'build/bench/minimal-window');
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-o', out, path.join(here, 'minimal_window.c'), ...flags]);
  return out;
}

/**
 * Signs an account up in the program, fills its database with sealed entries
 * and lets the program push them all, then quits it. So every timed run starts
 * as a user's would: all entries on the server, whose id set the first sync of
 * the session reads. (Seeded as on the server without being there, the first
 * sync of every timed run would remove them as deleted elsewhere.)
 */
async function prepareSignedInProfile(desktop) {
  const { startBackend } = await import('../../ui/tests/browser/identityE2e.mjs');
  const { signUpWithKey } = await import('../../ui/tests/desktop/desktopSignUp.mjs');
  const { startSourceServer } = await import('../../ui/bench/benchBundle.mjs');
  const backend = await startBackend({ port: backendPort });
  await desktop.restart();
  await signUpWithKey(desktop, backend, { prefix: 'startup-bench' });
  const phrase = await desktop.invoke('keychain_get', { account: 'velliq_master_key' });
  if (!phrase.ok || typeof phrase.value !== 'string') throw new Error(`no key in the keychain: ${phrase.error}`);
  const vite = await startSourceServer();
  const started = nowMs();
  try {
    const seed = await vite.ssrLoadModule('/ui/bench/seedEntries.ts');
    const sql = async (query, values = []) => {
      const result = await desktop.invoke('plugin:sql|execute', { db: 'sqlite:velliq.db', query, values });
      if (!result.ok) throw new Error(`seeding: ${result.error}`);
    };
    const ROWS = 40; // ten values a row: 400 parameters a statement
    await sql('BEGIN');
    for (let first = 0; first < entryCount; first += ROWS) {
      const size = Math.min(ROWS, entryCount - first);
      const batch = await seed.sealSeedBatch(phrase.value, first, size);
      for (let row = 0; row < size; row++) {
        batch.entries[row * 10 + 7] = 'dirty'; // sync_status: the program sends them
        batch.entries[row * 10 + 8] = null; // base_updated_at: never on the server yet
      }
      await sql(
        `INSERT OR REPLACE INTO entries (${seed.ENTRY_COLUMNS}) VALUES ${Array(size).fill('(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)').join(', ')}`,
        batch.entries,
      );
      await sql(
        `INSERT OR IGNORE INTO entry_tags (entry_id, tag) VALUES ${Array(batch.tags.length / 2)
          .fill('(?, ?)')
          .join(', ')}`,
        batch.tags,
      );
    }
    await sql('COMMIT');
  } finally {
    await vite.close();
  }
  console.log(`seeded ${entryCount} sealed entries (≈ 2 KB, 300 tags) in ${((nowMs() - started) / 1000).toFixed(1)} s`);
  await desktop.restart();
  await desktop.open('/journal');
  const pushStarted = nowMs();
  // Sent, and pulled back past: the watermark has reached the newest entry, so a timed run's sync has nothing to fetch.
  const settled = async () => {
    const r = await desktop.invoke('plugin:sql|select', {
      db: 'sqlite:velliq.db',
      query: `SELECT (SELECT COUNT(*) FROM entries WHERE sync_status != 'synced') AS unsent,
                     (SELECT value FROM app_settings WHERE key = 'entries_pulled_at') >= (SELECT MAX(updated_at) FROM entries) AS pulled`,
      values: [],
    });
    if (!r.ok) throw new Error(`reading the sync state: ${r.error}`);
    return r.value[0].unsent === 0 && r.value[0].pulled === 1;
  };
  await desktop.waitFor(settled, `the program to send all ${entryCount} entries`, 180_000);
  console.log(`the program sent them in ${((nowMs() - pushStarted) / 1000).toFixed(1)} s`);
  await desktop.quit();
}

const desktop = await startDesktop({ startProgram: false });
const figures = {};
try {
  console.log(`load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs; ${runs} runs each`);
  const reference = [];
  const empty = variants.map(() => []);
  const minimal = buildReference();
  if (shotsDir) fs.mkdirSync(shotsDir, { recursive: true });
  if (logsDir) fs.mkdirSync(logsDir, { recursive: true });
  const label = (v, what) => (variants.length > 1 ? `${v.name}: ${what}` : `program, ${what}`);
  // Interleaved, so a burst of load elsewhere falls on all alike.
  for (let i = 0; i < runs; i++) {
    reference.push(await oneRun(minimal, desktop.env, 'minimal page loaded'));
    for (const [k, v] of variants.entries())
      empty[k].push(await oneRun(v.program, { ...desktop.env, ...v.env }, 'page load finished: velliq://app/'));
  }
  const ref = summarise('reference: minimal WebKitGTK window, one page', reference);
  const bare = variants.map((v, k) => summarise(label(v, 'empty profile → first page load'), empty[k]))[0];
  Object.assign(figures, {
    referenceStartMs: ref.startMs,
    referenceIdlePssMiB: ref.pssMiB,
    emptyProfileStartMs: bare.startMs,
    emptyProfileIdlePssMiB: bare.pssMiB,
  });

  let prepared = false;
  try {
    await prepareSignedInProfile(desktop);
    prepared = true;
  } catch (error) {
    console.log(`signed-in start: skipped (${String(error.message).split('\n')[0]})`);
  }
  if (prepared) {
    const byVariant = variants.map(() => []);
    const reference2 = [];
    for (let i = 0; i < runs; i++) {
      reference2.push(await oneRun(minimal, desktop.env, 'minimal page loaded'));
      for (const [k, v] of variants.entries()) {
        const shot = shotsDir ? path.join(shotsDir, `${v.name}-${i + 1}.png`) : null;
        const run = await oneRun(v.program, { ...desktop.env, ...v.env }, '[startup] ', shot);
        if (logsDir) fs.writeFileSync(path.join(logsDir, `${v.name}-${i + 1}.log`), run.log);
        byVariant[k].push(run);
      }
    }
    const ref2 = summarise('reference (again, interleaved with the next)', reference2);
    const colds = variants.map((v, k) => summarise(label(v, `${entryCount} entries → first list page`), byVariant[k]));
    for (const [k, v] of variants.entries()) {
      if (variants.length > 1) {
        console.log(`${v.name}: page part (script start → first list page) median ${pagePart(byVariant[k]).toFixed(0)} ms`);
        console.log(`${' '.repeat(v.name.length + 2)}page steps (median ms after script start): ${pageSteps(byVariant[k])}`);
      }
    }
    const cold = colds[0];
    const signedIn = byVariant[0];
    // The reference of the budgeted figures is the one measured alongside them.
    Object.assign(figures, {
      referenceStartMs: ref2.startMs,
      referenceIdlePssMiB: ref2.pssMiB,
      coldStartMs: cold.startMs,
      idlePssMiB: cold.pssMiB,
    });
    const traces = signedIn.map(breakdown);
    const names = [...new Set(traces.flatMap((t) => Object.keys(t.steps)))];
    const rows = names
      .map((name) => ({ name, at: median(traces.map((t) => t.steps[name]).filter((v) => v !== undefined)) }))
      .sort((a, b) => a.at - b.at);
    console.log(`start-up breakdown, ${entryCount} entries (median ms after exec; each step's gap to the one before):`);
    let previous = 0;
    for (const { name, at } of rows) {
      console.log(`  ${at.toFixed(0).padStart(6)}  (+${(at - previous).toFixed(0).padStart(4)})  ${name}`);
      previous = at;
    }
    const decode = median(traces.map((t) => t.decodeMs));
    console.log(`  asset decoding on the host: ${traces[0].assets} files, ${decode.toFixed(1)} ms in all (worker thread, median)`);
    figures.breakdown = Object.fromEntries(rows.map(({ name, at }) => [name, Math.round(at)]));
    figures.assetDecodeMs = decode;
  }
} finally {
  await desktop.stop();
  const { stopBackends } = await import('../../ui/tests/browser/identityE2e.mjs');
  await stopBackends();
}
(await import('../../ui/bench/benchResults.mjs')).recordBenchFigures('startup', figures);
