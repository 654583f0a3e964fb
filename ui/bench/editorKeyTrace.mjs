// The browser's own rendering work per typed key, read from a Chromium trace
// with the DevTools timeline categories: what each key's style recalculation,
// layout, paint and compositing touched, and which nodes were invalidated and
// why. Used by editorKeyProfile.mjs (PROFILE_TRACE=1); prints a summary.

import fsp from 'node:fs/promises';

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'disabled-by-default-devtools.timeline.invalidationTracking',
  'blink',
];

/**
 * Installs a React commit counter before the page's code runs: for every
 * commit, the components whose function ran, by name, and where each
 * render started (a rendered component whose parent did not render).
 * Read with `takeRenders(page)`.
 */
export function countReactRenders(context) {
  return context.addInitScript(() => {
    const renders = new Map();
    window.__velliqRenders = renders;
    const nameOf = (type) =>
      typeof type === 'function'
        ? type.displayName || type.name
        : typeof type === 'object' && type
          ? type.displayName || type.render?.name
          : null;
    window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true,
      renderers: new Map(),
      inject: () => 1,
      checkDCE: () => {},
      onCommitFiberUnmount: () => {},
      onPostCommitFiberRoot: () => {},
      onScheduleFiberRoot: () => {},
      onCommitFiberRoot: (_id, root) => {
        // [fiber, whether an ancestor rendered in this commit]
        const stack = [[root.current, false]];
        while (stack.length) {
          const [fiber, underRendered] = stack.pop();
          const name = nameOf(fiber.type);
          // React marks a component whose function ran in this commit with PerformedWork (1).
          const rendered = !!name && (fiber.flags & 1) === 1;
          if (rendered) {
            renders.set(name, (renders.get(name) ?? 0) + 1);
            // Where a render started: its own state changed, or its parent passed new props.
            if (!underRendered) renders.set(`↳ origin ${name}`, (renders.get(`↳ origin ${name}`) ?? 0) + 1);
          }
          // A subtree this commit did not visit keeps the very same child fibers: skip it.
          if (fiber.alternate && fiber.child === fiber.alternate.child) continue;
          for (let child = fiber.child; child; child = child.sibling) stack.push([child, underRendered || rendered]);
        }
      },
    };
  });
}

/** Components rendered since the last call, by name, and starts a fresh count. */
export function takeRenders(page) {
  return page.evaluate(() => {
    const renders = window.__velliqRenders;
    if (!renders) return null;
    const out = Object.fromEntries(renders);
    renders.clear();
    return out;
  });
}

/** Polls the app store's fields every few ms and counts how often each changed identity, and address changes. */
function watchAppState(page) {
  return page.evaluate(() => {
    const counts = {};
    let last = window.__velliqTest.state();
    let lastUrl = location.href;
    const timer = setInterval(() => {
      const now = window.__velliqTest.state();
      for (const k of Object.keys(now)) if (now[k] !== last[k] && typeof now[k] !== 'function') counts[k] = (counts[k] ?? 0) + 1;
      if (location.href !== lastUrl) counts['(address)'] = (counts['(address)'] ?? 0) + 1;
      last = now;
      lastUrl = location.href;
    }, 4);
    window.__velliqStateWatch = {
      stop: () => {
        clearInterval(timer);
        return counts;
      },
    };
  });
}

/** Records a trace while `type()` runs and prints the per-key rendering summary under `name`. */
export async function traceTyping(page, session, name, keys, type) {
  const events = [];
  const onData = ({ value }) => events.push(...value);
  session.on('Tracing.dataCollected', onData);
  await takeRenders(page);
  await watchAppState(page);
  await session.send('Tracing.start', { traceConfig: { includedCategories: CATEGORIES }, transferMode: 'ReportEvents' });
  await type();
  await page.waitForTimeout(200);
  const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.end');
  await done;
  session.off('Tracing.dataCollected', onData);
  const renders = await takeRenders(page);
  if (process.env.PROFILE_OUT)
    await fsp.writeFile(`${process.env.PROFILE_OUT}.${name}.trace.json`, JSON.stringify({ traceEvents: events }));
  const load = (await fsp.readFile('/proc/loadavg', 'utf8')).trim();
  console.log(`\n==== ${name}: ${keys} keys traced (load ${load})`);
  printSummary(events, keys);
  const changes = await page.evaluate(() => window.__velliqStateWatch?.stop());
  if (changes) {
    console.log('app store fields changed (by identity), per key:');
    for (const [field, n] of Object.entries(changes).sort((a, b) => b[1] - a[1]))
      console.log(`  ${(n / keys).toFixed(2).padStart(7)}  ${field}`);
  }
  if (renders) {
    const all = Object.entries(renders).sort((a, b) => b[1] - a[1]);
    const origins = all.filter(([n]) => n.startsWith('↳'));
    const top = all.filter(([n]) => !n.startsWith('↳'));
    console.log(`React component renders: ${top.reduce((n, [, c]) => n + c, 0)} in all; where renders started:`);
    for (const [component, count] of origins.slice(0, 12)) console.log(`  ${(count / keys).toFixed(2).padStart(7)} per key  ${component}`);
    console.log('most rendered:');
    for (const [component, count] of top.slice(0, 12)) console.log(`  ${(count / keys).toFixed(2).padStart(7)} per key  ${component}`);
  }
}

function rendererMain(events) {
  // The page's main thread: the renderer thread with the most style recalculations.
  const mains = events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  let best = null;
  let most = -1;
  for (const m of mains) {
    const n = events.filter((e) => e.pid === m.pid && e.tid === m.tid && e.name === 'UpdateLayoutTree').length;
    if (n > most) [best, most] = [m, n];
  }
  return best;
}

function printSummary(events, keys) {
  const main = rendererMain(events);
  if (!main) {
    console.log('no renderer main thread in the trace');
    return;
  }
  const onMain = events.filter((e) => e.pid === main.pid && e.tid === main.tid);
  const perKey = (v) => (v / keys).toFixed(2).padStart(8);

  const time = new Map();
  for (const e of onMain) if (e.ph === 'X' && e.dur) time.set(e.name, (time.get(e.name) ?? 0) + e.dur / 1000);
  console.log('main-thread time by event (inclusive), ms per key:');
  for (const [n, ms] of [...time].sort((a, b) => b[1] - a[1]).slice(0, 18)) console.log(`  ${perKey(ms)}  ${n}`);

  const phases = [
    'UpdateLayoutTree',
    'Layout',
    'PrePaint',
    'Paint',
    'Layerize',
    'Commit',
    'UpdateLayer',
    'HitTest',
    'ScrollLayer',
    'FunctionCall',
    'MajorGC',
    'MinorGC',
    'V8.GC_SCAVENGER',
  ];
  console.log(`lifecycle phases, ms per key: ${phases.map((n) => `${n} ${((time.get(n) ?? 0) / keys).toFixed(2)}`).join(', ')}`);
  const scrolls = onMain.filter((e) => e.name === 'EventDispatch' && e.args?.data?.type === 'scroll').length;
  console.log(`scroll events: ${perKey(scrolls)} per key`);

  const styles = onMain.filter((e) => e.name === 'UpdateLayoutTree' && e.ph === 'X');
  const elements = styles.reduce((n, e) => n + (e.args?.elementCount ?? 0), 0);
  console.log(`style recalculations: ${perKey(styles.length)} per key, elements ${perKey(elements)} per key`);

  const layouts = onMain.filter((e) => e.name === 'Layout' && e.ph === 'X');
  const dirty = layouts.reduce((n, e) => n + (e.args?.beginData?.dirtyObjects ?? 0), 0);
  const total = layouts.reduce((n, e) => n + (e.args?.beginData?.totalObjects ?? 0), 0);
  const roots = layouts.reduce((n, e) => n + (e.args?.endData?.layoutRoots?.length ?? 0), 0);
  const partial = layouts.filter((e) => e.args?.beginData?.partialLayout).length;
  console.log(
    `layouts: ${perKey(layouts.length)} per key (${partial} partial), dirty objects ${perKey(dirty)}, of total ${perKey(total)}, roots ${perKey(roots)} per key`,
  );
  const rootNodes = new Map();
  for (const e of layouts) for (const r of e.args?.endData?.layoutRoots ?? []) rootNodes.set(r.nodeId, (rootNodes.get(r.nodeId) ?? 0) + 1);
  if (rootNodes.size)
    console.log(
      `  layout root node ids: ${[...rootNodes]
        .slice(0, 8)
        .map(([id, n]) => `${id}×${n}`)
        .join(', ')}`,
    );

  const paints = onMain.filter((e) => e.name === 'Paint' && e.ph === 'X');
  const paintRects = new Map();
  for (const e of paints) {
    const c = e.args?.data?.clip ?? [];
    const rect = c.length >= 8 ? `${Math.round(c[2] - c[0])}×${Math.round(c[5] - c[3])} at ${Math.round(c[0])},${Math.round(c[1])}` : '?';
    const k = `node ${e.args?.data?.nodeId} ${rect}`;
    paintRects.set(k, (paintRects.get(k) ?? 0) + 1);
  }
  console.log(`paints: ${perKey(paints.length)} per key`);
  for (const [k, n] of [...paintRects].sort((a, b) => b[1] - a[1]).slice(0, 6)) console.log(`  ${perKey(n)}  ${k}`);

  const grouped = (names, key) => {
    const counts = new Map();
    for (const e of events) {
      if (!names.includes(e.name) || e.pid !== main.pid) continue;
      const k = key(e.args?.data ?? {});
      counts.set(k, (counts.get(k) ?? 0) + 1);
    }
    return [...counts].sort((a, b) => b[1] - a[1]).slice(0, 14);
  };
  const invalidations = [
    [
      'style invalidations (node, reason)',
      ['StyleRecalcInvalidationTracking'],
      (d) => `${d.nodeName} — ${d.reason}${d.extraData ? ` ${d.extraData}` : ''}`,
    ],
    [
      'style invalidator (node, what changed)',
      ['StyleInvalidatorInvalidationTracking'],
      (d) => `${d.nodeName} — ${d.reason ?? ''} ${d.changedClass ?? d.changedAttribute ?? d.changedId ?? d.changedPseudo ?? ''}`,
    ],
    [
      'scheduled style invalidation sets',
      ['ScheduleStyleInvalidationTracking'],
      (d) => `${d.nodeName} — ${d.changedClass ?? d.changedAttribute ?? d.changedId ?? d.changedPseudo ?? d.reason ?? ''}`,
    ],
    ['layout invalidations (node, reason)', ['LayoutInvalidationTracking'], (d) => `${d.nodeName} — ${d.reason}`],
    ['paint invalidations (node)', ['PaintInvalidationTracking'], (d) => `${d.nodeName}`],
  ];
  for (const [title, names, key] of invalidations) {
    const rows = grouped(names, key);
    if (!rows.length) continue;
    console.log(`${title}, per key:`);
    for (const [k, n] of rows) console.log(`  ${perKey(n)}  ${k}`);
  }
}
