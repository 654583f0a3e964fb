// Where the search index build spends its time in Chromium: runs the search
// benchmark page with the DevTools CPU profiler started on the page and its
// workers just before the first build and stopped just after, then prints
// each thread's busy and idle share and the functions with the most self time.
// For every timed build it also prints the processor time each thread of the
// page's renderer used (from /proc): work done, which a loaded machine does
// not inflate the way it inflates wall time and sampled profiles.
// Not part of `make bench`; run by hand: node ui/bench/searchProfile.mjs
// (BENCH_ENTRIES overrides the count; PROFILE_OUT=dir keeps the .cpuprofile files).
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { bundleBench } from './benchBundle.mjs';
import { serveUi, launchBrowser } from '../tests/browser/harness.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-search-profile-'));

/** A DevTools session on the worker, reached through the page's session (messages wrapped, not flattened). */
function workerSession(pageSession, sessionId) {
  let nextId = 1;
  const pending = new Map();
  pageSession.on('Target.receivedMessageFromTarget', (event) => {
    if (event.sessionId !== sessionId) return;
    const message = JSON.parse(event.message);
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    if (message.error) waiter.reject(new Error(message.error.message));
    else waiter.resolve(message.result);
  });
  return {
    send(method, params = {}) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        pageSession.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id, method, params }) }).catch(reject);
      });
    },
  };
}

/** Self time per function and the idle/program/collector shares of one profile. */
function summarise(name, profile) {
  const byNode = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  let total = 0;
  for (let i = 0; i < profile.samples.length; i++) {
    const delta = (profile.timeDeltas[i + 1] ?? 0) / 1000;
    const frame = byNode.get(profile.samples[i]).callFrame;
    const label = `${frame.functionName || '(anonymous)'} ${path.basename(frame.url || '')}:${frame.lineNumber + 1}`;
    self.set(label, (self.get(label) ?? 0) + delta);
    total += delta;
  }
  const rows = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25);
  console.log(`\n${name}: ${total.toFixed(0)} ms sampled`);
  for (const [label, ms] of rows)
    console.log(`${ms.toFixed(1).padStart(9)} ms  ${((100 * ms) / total).toFixed(1).padStart(5)} %  ${label}`);
}

const TICKS_PER_MS = 100 / 1000; // USER_HZ

/** Every process id whose chain of parents leads to this process. */
async function descendants() {
  const parentOf = new Map();
  for (const name of await fsp.readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await fsp.readFile(`/proc/${name}/stat`, 'utf8').catch(() => null);
    if (stat) parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  const mine = [];
  for (const pid of parentOf.keys()) {
    for (let at = parentOf.get(pid); at; at = parentOf.get(at)) {
      if (at === process.pid) {
        mine.push(pid);
        break;
      }
    }
  }
  return mine;
}

/** Processor ms used so far by each thread of `pid`: tid → { name ("main" for the process's own), ms }. */
async function threadTimes(pid) {
  const times = new Map();
  for (const tid of await fsp.readdir(`/proc/${pid}/task`).catch(() => [])) {
    const stat = await fsp.readFile(`/proc/${pid}/task/${tid}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    const name = Number(tid) === pid ? 'main' : stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    times.set(tid, { name, ms: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_MS });
  }
  return times;
}

/**
 * Processor ms each kind of thread used between two readings; a thread
 * started in between is named "… (new)" (the search worker's). A thread
 * that ended in between is not counted.
 */
function usedBetween(before, after) {
  const used = {};
  for (const [tid, { name, ms }] of after) {
    const old = before.get(tid);
    const label = old ? name : `${name} (new)`;
    const spent = ms - (old?.ms ?? 0);
    if (spent > 0) used[label] = Math.round((used[label] ?? 0) + spent);
  }
  return used;
}

/** The renderer among this run's processes that has used the most processor time: the bench page's. */
async function benchRenderer() {
  let best = null;
  for (const pid of await descendants()) {
    const cmdline = await fsp.readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '');
    if (!cmdline.includes('--type=renderer')) continue;
    const total = [...(await threadTimes(pid)).values()].reduce((sum, thread) => sum + thread.ms, 0);
    if (!best || total > best.total) best = { pid, total };
  }
  return best?.pid ?? null;
}

try {
  const dir = path.join(work, 'browser');
  await bundleBench('search', dir);
  const server = await serveUi({ dir });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const pageSession = await browser.context.newCDPSession(page);
    const workers = [];
    let profiling = false;
    const startProfiler = async (session) => {
      await session.send('Profiler.enable');
      await session.send('Profiler.setSamplingInterval', { interval: 200 });
      await session.send('Profiler.start');
    };
    pageSession.on('Target.attachedToTarget', (event) => {
      if (event.targetInfo.type !== 'worker') return;
      const session = workerSession(pageSession, event.sessionId);
      session.name = `worker ${event.targetInfo.title || workers.length}`;
      workers.push(session);
      // A worker started during the build (the search worker) is profiled from its start.
      session.id = event.sessionId;
      if (profiling) startProfiler(session).catch((error) => console.error('profiler start failed:', error));
    });
    // A search worker ends with its index: its session goes with it.
    pageSession.on('Target.detachedFromTarget', (event) => {
      const at = workers.findIndex((worker) => worker.id === event.sessionId);
      if (at !== -1) workers.splice(at, 1);
    });
    await pageSession.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });
    const sessions = () => [['page', pageSession], ...workers.map((w) => [w.name, w])];
    // The build whose functions are profiled (PROFILE_BUILD: 'worker 1', 'this thread 2', …).
    const firstBuild = process.env.PROFILE_BUILD ?? 'this thread 1';
    let renderer = null;
    let before = new Map();
    const threadCpu = [];
    await page.exposeFunction('profileBeforeBuild', async (label) => {
      renderer ??= await benchRenderer();
      before = await threadTimes(renderer);
      if (label !== firstBuild) return;
      profiling = true;
      for (const [, session] of sessions()) await startProfiler(session);
    });
    const profiles = [];
    await page.exposeFunction('profileAfterBuild', async (label) => {
      threadCpu.push({ build: label, ...usedBetween(before, await threadTimes(renderer)) });
      if (label !== firstBuild) return;
      profiling = false;
      for (const [name, session] of sessions()) profiles.push([name, (await session.send('Profiler.stop')).profile]);
    });
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => typeof window.runSearchBench === 'function');
    const figures = await page.evaluate((n) => {
      window.searchBenchHooks = { beforeBuild: window.profileBeforeBuild, afterBuild: window.profileAfterBuild };
      return window.runSearchBench(n);
    }, count);
    console.log(`load average ${os.loadavg()[0].toFixed(1)}`, JSON.stringify(figures));
    console.log('processor ms per renderer thread during each build (the first one profiled):');
    console.table(threadCpu);
    for (const [name, profile] of profiles) {
      summarise(name, profile);
      if (process.env.PROFILE_OUT)
        await fsp.writeFile(path.join(process.env.PROFILE_OUT, `${name.replace(' ', '-')}.cpuprofile`), JSON.stringify(profile));
    }
  } finally {
    await browser.close();
    await server.close();
  }
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}
