// The editor's idle warm-up draws a hidden editor over the whole window for
// one frame (so that its glyphs are really painted): in real Chromium, its
// place must leave every pixel of the page as it was, whatever the page's
// colours and whatever is drawn inside it. It never runs while an entry is
// being opened, and it leaves a mark when it has ended.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { build } from 'vite';
import { launchBrowser, repoRoot } from './harness.mjs';

let browser;
let work;
let script;

before(async () => {
  work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-warm-up-'));
  // The warm-up together with the hold an opening entry takes, sharing one copy of it.
  const entry = path.join(work, 'entry.ts');
  await fsp.writeFile(
    entry,
    `export * from ${JSON.stringify(path.join(repoRoot, 'ui/src/workspace/editor/editorWarmUp.ts'))};\n` +
      `export { holdBackgroundWork } from ${JSON.stringify(path.join(repoRoot, 'ui/src/platform/userWaiting.ts'))};\n`,
  );
  await build({
    configFile: false,
    logLevel: 'error',
    build: {
      outDir: path.join(work, 'out'),
      emptyOutDir: true,
      target: 'es2022',
      lib: {
        entry,
        formats: ['iife'],
        name: 'velliqWarmUp',
        fileName: () => 'warmUp.js',
      },
    },
  });
  script = await fsp.readFile(path.join(work, 'out/warmUp.js'), 'utf8');
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await fsp.rm(work, { recursive: true, force: true });
});

// Page colours, and the most contrasting content the hidden editor could draw over them.
const CASES = [
  { name: 'light page, black block with white text', page: ['#ffffff', '#000000'], drawn: ['#000000', '#ffffff'] },
  { name: 'dark page, white block with black text', page: ['#141210', '#f4efe6'], drawn: ['#ffffff', '#000000'] },
  { name: 'brand cream page, saturated colours', page: ['#fff8ec', '#2b1d14'], drawn: ['#0000ff', '#ffff00'] },
];

describe('editor warm-up host', () => {
  for (const c of CASES) {
    test(`changes no pixel: ${c.name}; the same content at 0.05 opacity does`, async () => {
      const page = await browser.context.newPage();
      try {
        await page.setViewportSize({ width: 640, height: 400 });
        await page.setContent(
          `<!doctype html><html><body style="margin:0;background:${c.page[0]};color:${c.page[1]};font:16px sans-serif">` +
            `<div style="height:120px;background:linear-gradient(90deg,#d33,#33d)"></div>${'Text already on the page. '.repeat(40)}</body></html>`,
        );
        await page.addScriptTag({ content: script });
        const untouched = await page.screenshot();
        const covered = async (opacity) => {
          await page.evaluate(
            ([drawn, opacity]) => {
              document.getElementById('warm-up-host')?.remove();
              const host = document.createElement('div');
              host.id = 'warm-up-host';
              host.style.cssText = window.velliqWarmUp.WARM_UP_HOST_STYLE;
              if (opacity) host.style.opacity = opacity;
              host.innerHTML = `<div style="background:${drawn[0]};color:${drawn[1]};font:bold 40px serif;height:100%">${'WWW MMM ### '.repeat(30)}</div>`;
              document.body.appendChild(host);
            },
            [c.drawn, opacity],
          );
          // Two frames, so the screenshot shows the page with the host drawn.
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          return page.screenshot();
        };
        assert.ok((await covered(null)).equals(untouched), 'the warm-up host changed pixels of the page');
        assert.ok(!(await covered('0.05')).equals(untouched), 'the check cannot see a faintly drawn host');
      } finally {
        await page.close();
      }
    });
  }
});

describe('editor warm-up timing', () => {
  test('does nothing while an entry is being opened, then runs and leaves its end mark', async () => {
    const page = await browser.context.newPage();
    try {
      await page.setContent('<!doctype html><html><body style="margin:0"></body></html>');
      await page.addScriptTag({ content: script });
      const seen = () =>
        page.evaluate(() => ({
          editors: window.__editorsSeen,
          ended: performance.getEntriesByName(window.velliqWarmUp.WARM_UP_ENDED_MARK).length,
        }));
      await page.evaluate(() => {
        window.__editorsSeen = 0;
        new MutationObserver((changes) => {
          for (const change of changes)
            for (const node of change.addedNodes) if (node.querySelector?.('.cm-editor')) window.__editorsSeen++;
        }).observe(document.body, { childList: true });
        window.__release = window.velliqWarmUp.holdBackgroundWork();
        window.__warmUp = window.velliqWarmUp.warmUpEditorWhenIdle();
      });
      // Idle moments come and go (the page does nothing else), and the warm-up still waits.
      await page.waitForTimeout(600);
      assert.deepEqual(await seen(), { editors: 0, ended: 0 });
      await page.evaluate(() => window.__release());
      await page.evaluate(() => window.__warmUp);
      assert.deepEqual(await seen(), { editors: 1, ended: 1 });
    } finally {
      await page.close();
    }
  });
});
