// The save of a 1 MB entry in the store (sealing, reading its tags) in
// Chromium and in Node, each step beside same-run references; the load
// average is printed with it, as the figures drift with it.
// BENCH_ONLY=chromium or BENCH_ONLY=node runs one of them.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { bundleBench, startSourceServer } from './benchBundle.mjs';
import { runInChromiumPage } from './benchPages.mjs';

const only = process.env.BENCH_ONLY;
const results = {};

if (!only || only === 'node') {
  const server = await startSourceServer();
  try {
    const { runSealBench } = await server.ssrLoadModule('/ui/bench/storeSeal/sealBench.ts');
    results.node = await runSealBench();
  } finally {
    await server.close();
  }
}
if (!only || only === 'chromium') {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velliq-seal-bench-'));
  try {
    const dir = await bundleBench('storeSeal', path.join(work, 'page'));
    results.chromium = await runInChromiumPage(dir, 'velliqSealBench');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}
console.log(
  `load average ${os
    .loadavg()
    .map((v) => v.toFixed(2))
    .join(' ')}`,
);
const names = Object.keys(Object.values(results)[0] ?? {});
const width = Math.max(...names.map((n) => n.length));
console.log(
  `${'median ms'.padEnd(width)}  ${Object.keys(results)
    .map((e) => e.padStart(9))
    .join('')}`,
);
for (const name of names) {
  console.log(
    `${name.padEnd(width)}  ${Object.values(results)
      .map((r) => String(r[name]).padStart(9))
      .join('')}`,
  );
}
