// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

/** A fresh copy of the module (its once-per-page state) and a head holding `content` as the build's list. */
async function freshPage(content: string | null) {
  vi.resetModules();
  document.head.innerHTML = '';
  if (content !== null) {
    const meta = document.createElement('meta');
    meta.name = 'velliq-workspace-code';
    meta.content = content;
    document.head.appendChild(meta);
  }
  return import('./workspaceCode');
}

const links = () =>
  [...document.head.querySelectorAll('link')].map((link) => ({
    rel: link.rel,
    href: link.getAttribute('href'),
    crossOrigin: link.getAttribute('crossorigin'),
  }));

describe('the files of the workspace code listed by the build', () => {
  it.each([
    ['no list (a development page)', null, { scripts: [], styles: [] }],
    [
      'scripts and style sheets of this origin',
      '/assets/WorkspaceScreen-A1.js /assets/useEntry-B_2.js\n/assets/WorkspaceScreen-C3.css',
      { scripts: ['/assets/WorkspaceScreen-A1.js', '/assets/useEntry-B_2.js'], styles: ['/assets/WorkspaceScreen-C3.css'] },
    ],
    [
      'anything else is left out',
      'https://elsewhere.example/assets/x.js //elsewhere.example/assets/y.js /assets/../index.html /assets/../z.js ' +
        '/assets/a.js?b /assets/"],[onload.js javascript:alert(1) /other/x.js /assets/x.mjs /assets/x.wasm /assets/ok.js',
      { scripts: ['/assets/ok.js'], styles: [] },
    ],
  ])('%s', async (_name, content, expected) => {
    const { workspaceCodeFiles } = await freshPage(content);
    expect(workspaceCodeFiles(document)).toEqual(expected);
  });
});

describe('fetching the workspace code ahead', () => {
  beforeEach(() => {
    document.head.innerHTML = '';
  });

  it('links every listed script as a module preload and every style sheet, each once, in the loader’s request mode', async () => {
    const { fetchWorkspaceCodeAhead } = await freshPage('/assets/w.js /assets/u.js /assets/w.css');
    // A file the page links already (the loader's own link) is not linked again.
    const existing = document.createElement('link');
    existing.rel = 'modulepreload';
    existing.href = '/assets/u.js';
    document.head.appendChild(existing);

    fetchWorkspaceCodeAhead();
    fetchWorkspaceCodeAhead();

    expect(links()).toEqual([
      { rel: 'modulepreload', href: '/assets/u.js', crossOrigin: null },
      { rel: 'modulepreload', href: '/assets/w.js', crossOrigin: '' },
      { rel: 'stylesheet', href: '/assets/w.css', crossOrigin: '' },
    ]);
    expect(performance.getEntriesByName('velliq:workspace code fetch started', 'mark')).toHaveLength(1);
  });

  it('links nothing where the build listed no files', async () => {
    const { fetchWorkspaceCodeAhead } = await freshPage(null);
    fetchWorkspaceCodeAhead();
    expect(links()).toEqual([]);
  });
});
