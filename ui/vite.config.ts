import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const uiRoot = fileURLToPath(new URL('.', import.meta.url));

/**
 * Lists, in a meta element of index.html, the files the workspace's code
 * needs beyond what the page loads at start (its chunk, every chunk it
 * imports and their style sheets), so a signed-in start can fetch them while
 * it restores its session (shell/workspaceCode.ts). The page loads nothing
 * from the list by itself.
 */
function listWorkspaceCodeFiles(): Plugin {
  return {
    name: 'velliq-workspace-code-files',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, { path: page, bundle, chunk: entry }) {
        // Only the program's own page; other pages built with this configuration
        // (the tests' probe pages) have no workspace to list.
        if (page !== '/index.html' || !bundle || !entry) return html;
        const chunks = Object.values(bundle).filter((item) => item.type === 'chunk');
        const byFile = new Map(chunks.map((item) => [item.fileName, item]));
        const workspace = chunks.find((item) => item.facadeModuleId?.endsWith('/src/workspace/WorkspaceScreen.tsx'));
        if (!workspace) throw new Error('the build has no chunk for the workspace screen');
        const loadedAtStart = new Set<string>();
        const walk = (fileName: string, into: Set<string>) => {
          if (into.has(fileName)) return;
          into.add(fileName);
          for (const imported of byFile.get(fileName)?.imports ?? []) walk(imported, into);
        };
        walk(entry.fileName, loadedAtStart);
        const needed = new Set<string>();
        walk(workspace.fileName, needed);
        const scripts = [...needed].filter((fileName) => !loadedAtStart.has(fileName));
        // Each chunk's own style sheets: the load waits for them before it runs the chunk.
        const styles = scripts.flatMap((fileName) => [...(byFile.get(fileName)?.viteMetadata?.importedCss ?? [])]);
        const files = [...scripts, ...new Set(styles)].map((fileName) => `/${fileName}`);
        return {
          html,
          tags: [{ tag: 'meta', attrs: { name: 'velliq-workspace-code', content: files.join(' ') }, injectTo: 'head' }],
        };
      },
    },
  };
}

// Build settings fixed when the program is built (see the top-level Makefile).
// Only VELLIQ_* variables are exposed to the interface layer.
export default defineConfig({
  root: uiRoot,
  base: '/',
  envPrefix: 'VELLIQ_',
  plugins: [react(), listWorkspaceCodeFiles()],
  build: {
    outDir: fileURLToPath(new URL('../build/ui', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
  },
  worker: { format: 'es' },
  optimizeDeps: { exclude: ['@sqlite.org/sqlite-wasm'] },
  server: {
    port: 8081,
    headers: {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    },
  },
});
