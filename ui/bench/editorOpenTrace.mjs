// What the page's main thread does around an open, from a renderer trace and
// a sampling profile taken together: every task of the page's main thread
// from the start of the trace to the open's first paint, with its length, its
// kind (timer, message, idle callback, frame, input...) and the functions
// that took most of its samples. The open's own marks ("velliq-open-click" and
// "velliq-open-painted", written with console.timeStamp) split the tasks into
// those before the click and those inside the open. Used by the editor bench
// with BENCH_TRACE=1; prints to stderr.
import path from 'node:path';

const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel', 'v8.execute', 'blink.user_timing'];
// Events inside a task that say what started it.
const KINDS = new Map([
  ['TimerFire', 'timer'],
  ['FireIdleCallback', 'idle callback'],
  ['FireAnimationFrame', 'animation frame'],
  ['EventDispatch', 'event'],
  ['HandlePostMessage', 'message'],
  ['ParseHTML', 'parse'],
  ['EvaluateScript', 'script'],
  ['v8.evaluateModule', 'module'],
  ['ResourceReceiveResponse', 'network'],
  ['ResourceFinish', 'network'],
  ['UpdateLayoutTree', 'style'],
  ['Layout', 'layout'],
  ['Paint', 'paint'],
  ['MajorGC', 'GC'],
  ['MinorGC', 'GC'],
  ['RunMicrotasks', 'microtasks'],
]);

/**
 * Starts a renderer trace and a CPU profile of `page`. Resolves with `stop()`,
 * which ends both and resolves with the report's lines: the tasks at least
 * `minMs` long between the trace's start and the open's paint, and the sums
 * before and inside the open.
 */
export async function traceMainThread(page, { minMs = 2, requestsOnly = false } = {}) {
  if (requestsOnly) {
    await page.evaluate(logDatabaseRequests);
    return { stop: async () => requestLines(await page.evaluate(() => window.__velliqSqlLog.splice(0))) };
  }
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  await session.send('Profiler.enable');
  await session.send('Profiler.setSamplingInterval', { interval: 250 });
  await session.send('Tracing.start', { traceConfig: { includedCategories: CATEGORIES }, transferMode: 'ReportEvents' });
  await session.send('Profiler.start');
  await page.evaluate(logDatabaseRequests);
  return {
    async stop() {
      const { profile } = await session.send('Profiler.stop');
      const requests = await page.evaluate(() => window.__velliqSqlLog.splice(0));
      // Whether a search index was being built or was there (it is built at the palette's first opening).
      const search = await page.evaluate(() => window.__velliqTest?.searchStatus?.() ?? null);
      const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
      await session.send('Tracing.end');
      await done;
      await session.detach();
      return [...report(events, profile, minMs), ...requestLines(requests), `search index at the paint: ${JSON.stringify(search)}`];
    },
  };
}

/** In the page: logs every request to the database worker (time sent, time answered, its statement). */
function logDatabaseRequests() {
  window.__velliqSqlLog = [];
  const send = Worker.prototype.postMessage;
  const watched = new WeakSet();
  const pending = new Map();
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && typeof message === 'object' && 'id' in message && 'op' in message) {
      if (!watched.has(this)) {
        watched.add(this);
        this.addEventListener('message', (event) => {
          const entry = pending.get(event.data?.id);
          if (entry) entry.answered = performance.now();
        });
      }
      const sql = message.sql ?? (message.statements ?? []).map((s) => s.sql).join(' ; ');
      const entry = { sent: performance.now(), answered: null, op: message.op, sql: String(sql).replace(/\s+/g, ' ').slice(0, 140) };
      pending.set(message.id, entry);
      window.__velliqSqlLog.push(entry);
    }
    return send.call(this, message, ...rest);
  };
}

function requestLines(requests) {
  return [
    'database requests (ms from the first; sent → answered):',
    ...requests.map((r) => {
      const from = (r.sent - requests[0].sent).toFixed(0).padStart(6);
      const took = r.answered === null ? 'unanswered' : `${(r.answered - r.sent).toFixed(1)} ms`;
      return `${from}  ${took.padStart(10)}  ${r.op} ${r.sql}`;
    }),
  ];
}

function report(events, profile, minMs) {
  const mark = (name) => events.find((e) => e.name === 'TimeStamp' && e.args?.data?.message === name);
  const click = mark('velliq-open-click');
  const painted = mark('velliq-open-painted');
  if (!click || !painted) return ['trace: the open marks are missing'];
  const { pid, tid } = click;
  const onMain = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === 'X');
  const tasks = onMain.filter((e) => e.name === 'RunTask' && e.ts <= painted.ts).sort((a, b) => a.ts - b.ts);
  const samples = sampleTimes(profile);
  const lines = [];
  const sums = { before: 0, inside: 0, longestBefore: 0 };
  for (const task of tasks) {
    const ms = task.dur / 1000;
    const end = task.ts + task.dur;
    const inside = end > click.ts;
    if (inside) sums.inside += ms;
    else {
      sums.before += ms;
      sums.longestBefore = Math.max(sums.longestBefore, ms);
    }
    if (ms < minMs) continue;
    const within = onMain.filter((e) => e !== task && e.ts >= task.ts && e.ts + e.dur <= end);
    const kinds = [...new Set(within.map((e) => kindOf(e)).filter(Boolean))].slice(0, 4).join(', ');
    const top = `${topOf(samples, task.ts, end, 'label', 3)} || chunks: ${topOf(samples, task.ts, end, 'files', 4)}`;
    const at = ((task.ts - click.ts) / 1000).toFixed(0).padStart(6);
    lines.push(`${at} ms  ${ms.toFixed(1).padStart(6)} ms  [${kinds}]  ${top}`);
  }
  lines.push(
    `main-thread tasks: ${sums.before.toFixed(0)} ms before the click (longest ${sums.longestBefore.toFixed(1)}), ` +
      `${sums.inside.toFixed(0)} ms from the click to the paint (${((painted.ts - click.ts) / 1000).toFixed(0)} ms)`,
  );
  return lines;
}

function kindOf(e) {
  const kind = KINDS.get(e.name);
  if (kind === 'event') return `event ${e.args?.data?.type ?? ''}`.trim();
  if (e.name === 'TimerFire') return `timer ${e.args?.data?.timerId ?? ''}`.trim();
  return kind;
}

/** Each sample's time (trace clock, µs), its leaf function's label and the script files on its stack. */
function sampleTimes(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parents = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parents.set(c, n.id);
  const out = [];
  let t = profile.startTime;
  for (let i = 0; i < profile.samples.length; i++) {
    t += profile.timeDeltas[i];
    const frame = nodes.get(profile.samples[i]).callFrame;
    if (frame.functionName === '(idle)') continue;
    const files = new Set();
    for (let id = profile.samples[i]; id !== undefined; id = parents.get(id)) {
      const url = nodes.get(id).callFrame.url;
      if (url) files.add(path.basename(url).replace(/-[\w-]{8}\.js$/, ''));
    }
    const label = `${frame.functionName || '(anonymous)'} ${path.basename(frame.url || '')}:${frame.lineNumber + 1}`;
    out.push({ t, label: [label], files: [...files] });
  }
  return out;
}

function topOf(samples, from, to, key, n) {
  const counts = new Map();
  for (const s of samples) if (s.t >= from && s.t <= to) for (const l of s[key]) counts.set(l, (counts.get(l) ?? 0) + 1);
  return [...counts]
    .sort((a, b) => b[1] - a[1])
    .slice(0, n)
    .map(([label, c]) => `${label} ×${c}`)
    .join(' | ');
}
