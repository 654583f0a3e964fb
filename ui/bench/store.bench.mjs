// Local store benchmark: the migration ladder's per-open cost on a current
// database, the one-time upgrade and sealing of a version-1 database
// (BENCH_ENTRIES rows, default 10,000), and sealing/opening entry texts.
// Runs the TypeScript sources in Node through Vite's module loader.
import { startSourceServer } from './benchBundle.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);

const server = await startSourceServer();
try {
  const { runStoreBench } = await server.ssrLoadModule('/ui/bench/store/storeBench.ts');
  const rows = await runStoreBench(count);
  const width = Math.max(...rows.map(([name]) => name.length));
  for (const [name, value] of rows) console.log(`${name.padEnd(width)}  ${value}`);
} finally {
  await server.close();
}
