// The single-tab rule as a user meets it, on the real page (a test-mode build
// whose hook stands in for sign-in): the second tab's workspace shows the
// single-tab message with "Try Again", the first tab keeps its database, and
// the retry succeeds once the first tab is closed.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveUi } from './harness.mjs';
import { buildTestModeUi } from './shellTestBuild.mjs';

const MULTI_TAB_ERROR = 'Velliq is already open in another tab. Please close the other tab and try again.';

let build;
let server;
let browser;

before(async () => {
  build = await buildTestModeUi();
  server = await serveUi({ dir: build.dir });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.remove();
});

/** Opens the journal in a new tab, signed in with a key held, as the route gate sees it. */
async function openUnlockedTab() {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/welcome`);
  await page.waitForFunction(() => window.__velliqTest !== undefined && document.getElementById('root').childElementCount > 0);
  await page.evaluate(() => window.__velliqTest.setSession('user-1'));
  await page.waitForFunction(() => location.pathname === '/masterkey');
  await page.evaluate(() => window.__velliqTest.setMasterKey(true));
  await page.waitForFunction(() => location.pathname === '/journal');
  return page;
}

const dbState = (page) =>
  page.evaluate(() => {
    const { isDbReady, dbError } = window.__velliqTest.state();
    return { isDbReady, dbError };
  });

describe('one tab at a time', () => {
  it('refuses the second tab with the message and a retry that works once the first tab is gone', async () => {
    const first = await openUnlockedTab();
    await first.waitForFunction(() => window.__velliqTest.state().isDbReady === true, null, { timeout: 20000 });

    const second = await openUnlockedTab();
    const alert = second.getByRole('alert');
    await alert.getByText(MULTI_TAB_ERROR).waitFor({ timeout: 20000 });
    assert.deepEqual(await dbState(second), { isDbReady: false, dbError: MULTI_TAB_ERROR });
    assert.deepEqual(await dbState(first), { isDbReady: true, dbError: null });

    await first.close();
    await alert.getByRole('button', { name: 'Try Again' }).click();
    await second.waitForFunction(() => window.__velliqTest.state().isDbReady === true, null, { timeout: 20000 });
    assert.deepEqual(await dbState(second), { isDbReady: true, dbError: null });
  });
});
