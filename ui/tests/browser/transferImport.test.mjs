// The import sheet and the export row in real Chromium, on a test-mode build
// with a held key and the in-browser database: pick an archive, read the
// preflight, import, cancel a long import, fail on a damaged archive, and
// export everything as a download whose contents are checked here.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { strFromU8, unzipSync, zipSync } from 'fflate';
import { launchBrowser, repoRoot, serveUi } from './harness.mjs';
import { buildTestModeUi } from './shellTestBuild.mjs';

const FIXTURES = path.join(repoRoot, 'ui/src/transfer/testing/fixtures');
const SHOTS = process.env.VELLIQ_SHOTS_DIR ?? null;

let build;
let server;
let browser;
let page;

function zipFolder(dir, prefix = '') {
  const files = {};
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) Object.assign(files, zipFolder(full, `${prefix}${entry.name}/`));
    else files[`${prefix}${entry.name}`] = fs.readFileSync(full);
  }
  return files;
}

async function shot(name) {
  if (!SHOTS) return;
  await fsp.mkdir(SHOTS, { recursive: true });
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const [label, width] of [
      ['wide', 1280],
      ['narrow', 390],
    ]) {
      await page.setViewportSize({ width, height: 820 });
      await page.waitForTimeout(450);
      await page.screenshot({ path: path.join(SHOTS, `${name}-${label}-${scheme}.png`) });
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.setViewportSize({ width: 1280, height: 820 });
}

/** Opens the sheet, picks the archive and waits until the sheet has moved past reading it. */
async function pick(bytes, name = 'archive.zip') {
  await page.getByRole('button', { name: 'Import from .zip' }).click();
  await page.getByText('Private by design').waitFor();
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Choose .zip' }).click();
  await (await chooser).setFiles({ name, mimeType: 'application/zip', buffer: Buffer.from(bytes) });
  await page.waitForFunction(
    () => !document.querySelector('[role="dialog"] [role="status"]')?.textContent?.match(/Reading|Opening/),
    null,
    { timeout: 30000 },
  );
}

const dialogText = () => page.locator('[role="dialog"]').innerText();

before(async () => {
  build = await buildTestModeUi();
  server = await serveUi({ dir: build.dir });
  browser = await launchBrowser({ acceptDownloads: true, viewport: { width: 1280, height: 820 } });
  page = await browser.context.newPage();
  await page.goto(`${server.url}/welcome`);
  await page.waitForFunction(() => window.__velliqTest !== undefined);
  await page.evaluate(() => {
    window.__velliqTest.setSession('transfer-user');
    window.__velliqTest.setMasterKey(true);
  });
  await page.waitForFunction(() => location.pathname === '/journal', null, { timeout: 10000 });
  await page.waitForFunction(() => window.__velliqTest.state().isDbReady === true, null, { timeout: 30000 });
  await page.evaluate(() => window.__velliqTest.navigate('/settings'));
  await page.getByRole('button', { name: 'Import from .zip' }).waitFor();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.remove();
});

describe('import sheet and export in a browser', () => {
  let cancelledCount = 0;

  it('with nothing to export, says so and offers no file', async () => {
    let downloads = 0;
    page.on('download', () => (downloads += 1));
    await page.getByRole('button', { name: 'Export everything as .zip' }).click();
    const dialog = page.getByRole('alertdialog').filter({ hasText: 'There are no entries to export.' });
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /No entries/);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await page.getByRole('button', { name: 'Export everything as .zip' }).waitFor();
    assert.equal(downloads, 0);
    page.removeAllListeners('download');
  });

  it('picks an archive, shows the preflight with the daily-note choice and skips, imports and reports', async () => {
    await page.getByRole('button', { name: 'Import from .zip' }).click();
    await page.getByText('Pick a .zip exported from Notion').waitFor();
    await shot('import-idle');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });

    await pick(zipSync(zipFolder(path.join(FIXTURES, 'obsidian'))));
    const preflight = await dialogText();
    for (const line of [
      'Import 4 notes?',
      'From 4 files in the archive.',
      '1 file looks like a daily note',
      'Files named like 2024-01-15.md. Import them as:',
      'Journal entries (recommended)',
      'Undated notes, the folder still becomes a tag',
      '1 file will be skipped',
      '• 1 attachment (image/audio/PDF)',
    ]) {
      assert.ok(preflight.includes(line), `preflight shows ${JSON.stringify(line)}:\n${preflight}`);
    }
    assert.equal(await page.getByRole('radio', { name: /Journal entries/ }).isChecked(), true);
    await shot('import-preflight');

    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByText('Imported 4 notes').waitFor({ timeout: 30000 });
    assert.match(await dialogText(), /Skipped 1\s+• 1 attachment \(image\/audio\/PDF\)/);
    await shot('import-done');
    await page.getByRole('button', { name: 'Close', exact: true }).click();
  });

  it('shows progress with counts and stops at Cancel, keeping what was written', async () => {
    const many = {};
    for (let i = 0; i < 400; i++) many[`Inbox/note-${String(i).padStart(3, '0')}.md`] = Buffer.from(`# Note ${i}\n\nText ${i}\n`);
    await pick(zipSync(many));
    assert.ok((await dialogText()).includes('Import 400 notes?'));
    await page.getByRole('button', { name: 'Import', exact: true }).click();
    await page.getByText('Importing…').waitFor();
    await page.waitForFunction(() =>
      /^([1-9]\d*) of 400 \(\d+%\)$/.test(document.querySelector('[data-testid="import-progress-text"]')?.textContent ?? ''),
    );
    await shot('import-progress');
    // Escape and the backdrop are ignored while entries are being written.
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('dialog').count(), 1);
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    const done = page.getByText(/^Imported \d+ notes? before cancel$/);
    await done.waitFor({ timeout: 30000 });
    cancelledCount = Number((await done.innerText()).match(/\d+/)[0]);
    assert.ok(cancelledCount > 0 && cancelledCount < 400, `cancelled after ${cancelledCount}`);
    await page.getByRole('button', { name: 'Close', exact: true }).click();
  });

  for (const [name, bytes, message] of [
    [
      'a damaged archive',
      Buffer.from('PK\u0003\u0004 this is not really a zip file at all'),
      "We couldn't read that .zip. Make sure it's a standard archive.",
    ],
    [
      'an archive without supported files',
      zipSync({ 'photos/a.png': Buffer.from('x'), '.DS_Store': Buffer.from('x') }),
      'No supported files found. Velliq imports .md, .markdown, .txt, .html, .json (DayOne / Standard Notes), and .enex.',
    ],
  ]) {
    it(`ends in the error phase for ${name}`, async () => {
      await pick(bytes);
      await page.getByRole('alert').filter({ hasText: message }).waitFor();
      if (name === 'a damaged archive') await shot('import-error');
      await page.getByRole('button', { name: 'Close', exact: true }).click();
    });
  }

  it('names a page nested too deeply in the preflight under its own reason, and offers the rest', async () => {
    const deep = `<html><body>${'<div>'.repeat(1000)}trap${'</div>'.repeat(1000)}</body></html>`;
    await pick(zipSync({ 'Export/deep.html': Buffer.from(deep), 'Export/fine.md': Buffer.from('# Fine\n') }));
    const preflight = await dialogText();
    for (const line of ['Import 1 note?', '1 file will be skipped', '• 1 nested too deeply (over 400 levels)']) {
      assert.ok(preflight.includes(line), `preflight shows ${JSON.stringify(line)}:\n${preflight}`);
    }
    await shot('import-preflight-deep');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
  });

  it('exports every entry as a download whose files and manifest hold what was imported', async () => {
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export everything as .zip' }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^velliq-export-\d{4}-\d{2}-\d{2}\.zip$/);
    const saved = path.join(os.tmpdir(), `velliq-export-test-${process.pid}.zip`);
    await file.saveAs(saved);
    const members = unzipSync(fs.readFileSync(saved));
    await fsp.rm(saved, { force: true });
    const manifest = JSON.parse(strFromU8(members['velliq-export.json']));
    assert.equal(manifest.count, 4 + cancelledCount);
    const daily = manifest.files.find((f) => f.startsWith('journal/2024/01/2024-01-15-'));
    assert.ok(daily, 'the daily note is exported as a journal entry');
    assert.match(
      strFromU8(members[daily]),
      /^---\nvelliq_id: [0-9a-f-]{36}\nvelliq_type: journal\nvelliq_date: 2024-01-15T12:00:00.000Z\n/,
    );
    assert.match(strFromU8(members[daily]), /#Vault\/Daily\n$/);
  });
});
