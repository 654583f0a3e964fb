// Where the search index build spends its time in Chromium: runs the search
// benchmark page with the DevTools CPU profiler started on the page and on the
// database worker just before the build and stopped just after, then prints
// each thread's busy and idle share and the functions with the most self time.
// Not part of `make bench`; run by hand: node ui/bench/searchProfile.mjs
// (BENCH_ENTRIES overrides the count; PROFILE_OUT=dir keeps the .cpuprofile files).
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { serveUi, launchBrowser } from '../tests/browser/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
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

try {
  const dir = path.join(work, 'browser');
  await build({
    configFile: false,
    root: path.join(here, 'search'),
    base: '/',
    logLevel: 'error',
    worker: { format: 'es' },
    build: { outDir: dir, emptyOutDir: true, target: 'es2022', minify: false },
  });
  const server = await serveUi({ dir });
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    const pageSession = await browser.context.newCDPSession(page);
    const workers = [];
    pageSession.on('Target.attachedToTarget', (event) => {
      if (event.targetInfo.type === 'worker') workers.push(workerSession(pageSession, event.sessionId));
    });
    await pageSession.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: false });
    const sessions = () => [['page', pageSession], ...workers.map((w, i) => [`worker ${i}`, w])];
    await page.exposeFunction('profileBeforeBuild', async () => {
      for (const [, session] of sessions()) {
        await session.send('Profiler.enable');
        await session.send('Profiler.setSamplingInterval', { interval: 200 });
        await session.send('Profiler.start');
      }
    });
    const profiles = [];
    await page.exposeFunction('profileAfterBuild', async () => {
      for (const [name, session] of sessions()) profiles.push([name, (await session.send('Profiler.stop')).profile]);
    });
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => typeof window.runSearchBench === 'function');
    const figures = await page.evaluate((n) => {
      window.searchBenchHooks = { beforeBuild: window.profileBeforeBuild, afterBuild: window.profileAfterBuild };
      return window.runSearchBench(n);
    }, count);
    console.log(`load average ${os.loadavg()[0].toFixed(1)}`, JSON.stringify(figures));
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
