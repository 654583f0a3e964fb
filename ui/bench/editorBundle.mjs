// Builds an editor benchmark's page script from ui/bench/page as the program
// ships its code (production React, minified), so the editor benches time what
// a user runs. One builder for the editor benches.
import fsp from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));

/**
 * Builds `ui/bench/page/<entry>` into `<workDir>/<name>` (emptied first) as
 * one script `<name>.js` in `format` ('iife' or 'es'). Resolves with the
 * script's path, its text and the text of every style sheet the build wrote.
 */
export async function bundleEditorPage(workDir, entry, name, format = 'iife') {
  const outDir = path.join(workDir, name);
  await build({
    configFile: false,
    logLevel: 'error',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      cssCodeSplit: false,
      lib: { entry: path.join(here, 'page', entry), formats: [format], name: `velliqBench_${name}`, fileName: () => `${name}.js` },
    },
  });
  const file = path.join(outDir, `${name}.js`);
  const sheets = (await fsp.readdir(outDir)).filter((f) => f.endsWith('.css'));
  const css = (await Promise.all(sheets.map((f) => fsp.readFile(path.join(outDir, f), 'utf8')))).join('\n');
  return { file, script: await fsp.readFile(file, 'utf8'), css };
}
