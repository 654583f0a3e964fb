// Starts build/bin/velliq several times on a private headless desktop and
// prints the median cold start (exec → first page load finished, from the
// program's own debug line, G_MESSAGES_DEBUG=velliq) and idle memory (PSS summed over the program and
// every process below it: WebKit's web and network processes).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { programPath, startDesktop } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 7);
const IDLE_SETTLE_MS = 3000;

function descendants(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      /* exited meanwhile */
    }
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(rollup.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

async function oneRun(env) {
  const started = process.hrtime.bigint();
  const child = spawn(programPath, [], { env: { ...env, G_MESSAGES_DEBUG: 'velliq' }, stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  const loadedAt = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no page load within 30 s:\n${log}`)), 30000);
    // GLib writes debug messages to standard output.
    for (const stream of [child.stdout, child.stderr])
      stream.on('data', (chunk) => {
        log += chunk;
        if (log.includes('page load finished: velliq://app/')) {
          clearTimeout(timer);
          resolve(process.hrtime.bigint());
        }
      });
    child.once('exit', (code) => reject(new Error(`program exited (${code}) before the page loaded:\n${log}`)));
  });
  await new Promise((r) => setTimeout(r, IDLE_SETTLE_MS));
  const pids = descendants(child.pid);
  const byProcess = pids.map((pid) => ({ name: processName(pid), kib: pssKiB(pid) }));
  const exited = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await exited;
  return { startMs: Number(loadedAt - started) / 1e6, pssKiB: byProcess.reduce((sum, p) => sum + p.kib, 0), byProcess };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const desktop = await startDesktop({ startProgram: false });
try {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await oneRun(desktop.env));
  const starts = results.map((r) => r.startMs);
  const pss = results.map((r) => r.pssKiB / 1024);
  console.log(`desktop cold start (exec → first page load finished), ${runs} runs: median ${median(starts).toFixed(0)} ms ` +
    `(min ${Math.min(...starts).toFixed(0)}, max ${Math.max(...starts).toFixed(0)})`);
  console.log(`desktop idle memory (PSS, program + WebKit processes, ${IDLE_SETTLE_MS / 1000} s after load), ${runs} runs: ` +
    `median ${median(pss).toFixed(1)} MiB (min ${Math.min(...pss).toFixed(1)}, max ${Math.max(...pss).toFixed(1)})`);
  const last = results.at(-1).byProcess.filter((p) => p.kib > 0);
  console.log(`  last run by process: ${last.map((p) => `${p.name} ${(p.kib / 1024).toFixed(1)} MiB`).join(', ')}`);
} finally {
  await desktop.stop();
}
