// Captures the workspace in Chromium (wide and narrow, a light and a dark
// theme, the journal and Settings) on a test-mode build. Writes PNG files to
// the folder given as the first argument (outside the repository).
import fsp from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser, serveUi } from '../ui/tests/browser/harness.mjs';
import { buildTestModeUi } from '../ui/tests/browser/shellTestBuild.mjs';

const out = path.resolve(process.argv[2] ?? '/tmp/velliq-screenshots');
await fsp.mkdir(out, { recursive: true });

const build = await buildTestModeUi();
const server = await serveUi({ dir: build.dir });
const browser = await launchBrowser();
try {
  const sizes = { wide: { width: 1280, height: 800 }, narrow: { width: 420, height: 820 } };
  const themes = { light: 'paper', dark: 'ink' };
  for (const [sizeName, viewport] of Object.entries(sizes)) {
    for (const [mode, themeId] of Object.entries(themes)) {
      for (const address of ['/journal?id=welcome', '/settings']) {
        const page = await browser.context.newPage();
        await page.setViewportSize(viewport);
        await page.goto(server.url + '/download');
        await page.evaluate(
          ([m, id]) => {
            localStorage.clear();
            localStorage.setItem('@velliq/themeMode', m);
            localStorage.setItem(m === 'light' ? '@velliq/lightThemeId' : '@velliq/darkThemeId', id);
          },
          [mode, themeId],
        );
        await page.goto(server.url + '/');
        await page.waitForFunction(() => window.__velliqTest !== undefined && document.getElementById('root').childElementCount > 0);
        await page.evaluate((to) => {
          window.__velliqTest.setSession('user-1');
          window.__velliqTest.setMasterKey(true);
          window.__velliqTest.navigate(to);
        }, address);
        await page.waitForSelector('[data-pane="entry"], [role="tablist"]', { timeout: 20000 });
        await page.waitForFunction(() => window.__velliqTest.state().isDbReady, null, { timeout: 30000 });
        await page.waitForTimeout(500);
        const name = `chromium-${sizeName}-${mode}-${address.startsWith('/settings') ? 'settings' : 'journal'}.png`;
        await page.screenshot({ path: path.join(out, name) });
        console.log(path.join(out, name));
        await page.close();
      }
    }
  }
} finally {
  await browser.close();
  await server.close();
  await build.remove();
}
