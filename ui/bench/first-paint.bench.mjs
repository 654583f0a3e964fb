// Size of the interface-layer build (total, main chunk, gzip) and the time to
// first paint of the start page inside the desktop program.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(fileURLToPath(new URL('../..', import.meta.url)));
const dist = path.join(repoRoot, 'build/ui');
const RUNS = 7;

function filesBelow(dir) {
  return fs
    .readdirSync(dir, { withFileTypes: true })
    .flatMap((e) => (e.isDirectory() ? filesBelow(path.join(dir, e.name)) : [path.join(dir, e.name)]));
}

const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
const gzipSize = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;

function reportSize() {
  const files = filesBelow(dist);
  let total = 0;
  let totalGzip = 0;
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    total += bytes.length;
    totalGzip += gzipSize(bytes);
  }
  const html = fs.readFileSync(path.join(dist, 'index.html'), 'utf8');
  const entry = html.match(/<script type="module"[^>]*src="([^"]+)"/)[1];
  const preloads = [...html.matchAll(/<link rel="modulepreload"[^>]*href="([^"]+)"/g)].map((m) => m[1]);
  const firstLoad = [entry, ...preloads].map((p) => fs.readFileSync(path.join(dist, p)));
  const main = firstLoad[0];
  const firstLoadRaw = firstLoad.reduce((n, b) => n + b.length, 0);
  const firstLoadGzip = firstLoad.reduce((n, b) => n + gzipSize(b), 0);
  console.log(`build/ui: ${files.length} files, ${kib(total)} total, ${kib(totalGzip)} gzip`);
  console.log(`main chunk ${path.basename(entry)}: ${kib(main.length)}, ${kib(gzipSize(main))} gzip`);
  console.log(`first load (entry + ${preloads.length} preloaded chunks): ${kib(firstLoadRaw)}, ${kib(firstLoadGzip)} gzip`);
}

async function measureFirstPaint() {
  const programPath = path.join(repoRoot, 'build/bin/velliq');
  if (!fs.existsSync(programPath)) {
    console.log('first paint: skipped (build/bin/velliq is missing: run make build)');
    return;
  }
  const { startDesktop, userDrawingEnv } = await import('../../host/tests/e2e/harness.mjs');
  // Drawn as a plain launch of the program draws on this machine.
  const desktop = await startDesktop({ extraEnv: userDrawingEnv() });
  try {
    const samples = [];
    for (let i = 0; i < RUNS; i++) {
      await desktop.open(`/?run=${i}`);
      const timing = await desktop.executeAsync(`
        const done = arguments[arguments.length - 1];
        const read = () => {
          const paints = Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime]));
          const fcp = paints['first-contentful-paint'];
          if (fcp === undefined) return false;
          done({ fp: paints['first-paint'] ?? null, fcp, dcl: performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd ?? null });
          return true;
        };
        if (!read()) new PerformanceObserver(() => read()).observe({ type: 'paint', buffered: true });
        setTimeout(() => done(null), 10000);`);
      if (timing) samples.push(timing);
    }
    if (samples.length === 0) {
      console.log('first paint: the web view reported no paint timing');
      return;
    }
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const fcp = samples.map((s) => s.fcp);
    console.log(
      `desktop program, first contentful paint of "/" (${samples.length} loads): median ${median([...fcp]).toFixed(0)} ms, min ${Math.min(...fcp).toFixed(0)} ms, max ${Math.max(...fcp).toFixed(0)} ms`,
    );
    const fp = samples.map((s) => s.fp).filter((v) => v !== null);
    if (fp.length) console.log(`desktop program, first paint: median ${median(fp).toFixed(0)} ms`);
    const dcl = samples.map((s) => s.dcl).filter((v) => v !== null);
    if (dcl.length) console.log(`desktop program, DOMContentLoaded: median ${median(dcl).toFixed(0)} ms`);
  } finally {
    await desktop.stop();
  }
}

reportSize();
await measureFirstPaint();
