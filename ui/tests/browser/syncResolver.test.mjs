// The conflict resolver in real Chromium: two browser profiles (two devices,
// each with its own OPFS database) edit the same entry while offline, come
// back, and the second one resolves the conflict block by block against the
// real backend; screenshots of the resolver land in build/screenshots.
import { after, before, it } from 'node:test';
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import path from 'node:path';
import sodium from 'libsodium-wrappers-sumo';
import { build } from 'vite';
import os from 'node:os';
import { launchBrowser, repoRoot, serveUi } from './harness.mjs';
import { startServer, stopAll } from '../../../server/tests/harness.mjs';

const PROBE = 'tests/browser/fixtures/sync-probe.html';
const KEY = new Uint8Array(32).map((_, i) => (i * 11 + 1) & 0xff);
const shots = path.join(repoRoot, 'build/screenshots/sync');
let server;
let site;
let dir;
const browsers = [];

before(async () => {
  await sodium.ready;
  server = await startServer();
  dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-sync-probe-'));
  await build({
    configFile: path.join(repoRoot, 'ui/vite.config.ts'),
    logLevel: 'error',
    build: { outDir: dir, emptyOutDir: true, rollupOptions: { input: path.join(repoRoot, 'ui', PROBE) } },
  });
  site = await serveUi({ dir, fallback: false });
  await fsp.mkdir(shots, { recursive: true });
});
after(async () => {
  for (const b of browsers) await b.close();
  await site?.close();
  await stopAll();
  if (dir) await fsp.rm(dir, { recursive: true, force: true });
});

async function device(session, viewport = { width: 1280, height: 860 }) {
  const browser = await launchBrowser({ viewport });
  browsers.push(browser);
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  await page.goto(`${site.url}/${PROBE}?backend=${encodeURIComponent(server.url)}`);
  await page.waitForFunction(() => window.syncReady === true, null, { timeout: 60000 });
  await page.evaluate((s) => window.sync.signIn(s), { access_token: session.access_token, refresh_token: session.refresh_token });
  return page;
}

it('resolves an offline edit conflict block by block, undoes, and pushes the merged text', async () => {
  const { session, client } = await server.signIn();
  const a = await device(session);
  const b = await device(session);

  const id = await a.evaluate(() => window.sync.create('# Trip plan\nday one: museum\nshared line\nday two: beach\n'));
  await a.evaluate(() => window.sync.fullSync());
  await b.evaluate(() => window.sync.fullSync());
  assert.equal((await b.evaluate((i) => window.sync.entry(i), id)).status, 'synced');

  // Both go offline and edit the same two lines differently.
  await a.evaluate(() => window.sync.setOffline(true));
  await b.evaluate(() => window.sync.setOffline(true));
  await a.evaluate((i) => window.sync.edit(i, '# Trip plan\nday one: castle\nshared line\nday two: beach\n'), id);
  await b.evaluate((i) => window.sync.edit(i, '# Trip plan\nday one: gallery\nshared line\nday two: lake\n'), id);
  await assert.rejects(
    b.evaluate(() => window.sync.fullSync()),
    /fetch/i,
  );
  await a.evaluate(() => window.sync.setOffline(false));
  await a.evaluate(() => window.sync.fullSync());
  await b.evaluate(() => window.sync.setOffline(false));
  const run = await b.evaluate(() => window.sync.fullSync());
  assert.equal(run.conflictCount, 1);

  await b.evaluate((i) => window.sync.mount(i), id);
  await b.getByRole('heading', { name: 'Resolve conflict' }).waitFor();
  assert.match(await b.locator('body').innerText(), /2 blocks differ\. Pick how to resolve each — or edit the merged result directly\./);
  for (const [width, mode] of [
    [1280, 'light'],
    [1280, 'dark'],
    [600, 'light'],
    [600, 'dark'],
  ]) {
    await b.setViewportSize({ width, height: 860 });
    await b.evaluate((dark) => document.documentElement.classList.toggle('dark', dark), mode === 'dark');
    await b.screenshot({ path: path.join(shots, `resolver-${width}-${mode}.png`), fullPage: true });
  }
  await b.evaluate(() => document.documentElement.classList.remove('dark'));
  await b.setViewportSize({ width: 1280, height: 860 });

  const merged = b.getByLabel('Merged result, editable');
  assert.equal(await merged.inputValue(), '# Trip plan\nday one: gallery\nshared line\nday two: lake\n');
  await b.getByRole('button', { name: 'Use Both for block 1' }).click();
  await b.getByRole('button', { name: 'Use Theirs for block 2' }).click();
  assert.equal(await merged.inputValue(), '# Trip plan\nday one: gallery\nday one: castle\nshared line\nday two: beach\n');

  // A hand edit is guarded: declining the question keeps it, accepting replaces it.
  await merged.fill('# Trip plan\nday one: gallery, then castle\nshared line\nday two: beach\n');
  const questions = [];
  b.once('dialog', (d) => {
    questions.push(d.message());
    void d.dismiss();
  });
  await b.getByRole('button', { name: 'Use Mine for block 2' }).click();
  await b.waitForTimeout(200);
  assert.deepEqual(questions, ['Picking this option will replace your edits to the merged result. Continue?']);
  assert.match(await merged.inputValue(), /gallery, then castle/);

  // Save the hand-edited text, undo it (the conflict is back), save again.
  await b.getByRole('button', { name: 'Save merged version' }).click();
  await b.getByText('Saved merged version.').waitFor();
  await b.screenshot({ path: path.join(shots, 'resolver-undo-notice.png') });
  await b.getByRole('button', { name: 'Undo conflict resolution' }).click();
  await b.getByRole('heading', { name: 'Resolve conflict' }).waitFor();
  assert.equal((await b.evaluate((i) => window.sync.entry(i), id)).status, 'conflict');

  await merged.fill('# Trip plan\nday one: gallery, then castle\nshared line\nday two: beach\n');
  await b.getByRole('button', { name: 'Save merged version' }).click();
  await b.getByText('Saved merged version.').waitFor();
  // The notice stays its six seconds, then the editor comes back.
  await b.waitForTimeout(3000);
  assert.equal(await b.getByText('Saved merged version.').isVisible(), true);
  await b.locator('[data-editor]').waitFor({ timeout: 10000 });

  // The resolution was pushed at once (the sync trigger); the server holds only ciphertext of it.
  await b.waitForFunction(() => window.sync.runs() > 0, null, { timeout: 15000 });
  const { data } = await client.from('encrypted_entries').select('encrypted_blob, nonce').eq('id', id).single();
  const text = sodium.to_string(
    sodium.crypto_secretbox_open_easy(Buffer.from(data.encrypted_blob, 'base64'), Buffer.from(data.nonce, 'base64'), KEY),
  );
  assert.equal(text, '# Trip plan\nday one: gallery, then castle\nshared line\nday two: beach\n');
  assert.ok(!data.encrypted_blob.includes('gallery'));
  await a.evaluate(() => window.sync.fullSync());
  assert.deepEqual(await a.evaluate((i) => window.sync.entry(i), id), { status: 'synced', text });
});
