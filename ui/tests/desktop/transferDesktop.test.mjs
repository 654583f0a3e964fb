// The export's download inside the desktop program: the page hands a ZIP to
// a hidden download link exactly as the export does, the web view's download
// handling writes it into the user's download folder under a free name, and
// the page is told where it went. Then a signed-up account presses the
// Settings export row and the archive of its entries lands in that folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { strFromU8, unzipSync, zipSync } from 'fflate';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';
import { startBackend, stopBackends } from '../browser/identityE2e.mjs';
import { signUpWithKey } from './desktopSignUp.mjs';

// The program talks to the backend address fixed when it was built.
const BUILT_BACKEND_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);

// Runs in the page: the same steps as the export's hand-over (a blob, a hidden
// link with a download name, a click), then waits for the host's report.
const DOWNLOAD_IN_PAGE = `
  const [base64, fileName, done] = arguments;
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const timer = setTimeout(() => done({ timeout: true }), 20000);
  window.addEventListener('velliq-download', (event) => { clearTimeout(timer); done(event.detail); }, { once: true });
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/zip' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);`;

let desktop;
let backend;
before(async () => {
  backend = await startBackend({ port: BUILT_BACKEND_PORT });
  desktop = await startDesktop();
  await desktop.open('/welcome');
});
after(async () => {
  await desktop?.stop();
  await stopBackends();
});

describe('export download in the desktop window', () => {
  it('saves the archive into the download folder, under a free name the second time, and reports the path', async () => {
    const archive = zipSync({ 'notes/abc-hello.md': new TextEncoder().encode('---\nvelliq_type: note\n---\n\n# Hello\n') });
    const name = 'velliq-export-2026-12-13.zip';
    const folder = path.join(desktop.dirs.home, 'Downloads');

    const first = await desktop.executeAsync(DOWNLOAD_IN_PAGE, Buffer.from(archive).toString('base64'), name);
    assert.deepEqual(first, { fileName: name, path: path.join(folder, name) });
    assert.equal(strFromU8(unzipSync(fs.readFileSync(first.path))['notes/abc-hello.md']), '---\nvelliq_type: note\n---\n\n# Hello\n');

    const second = await desktop.executeAsync(DOWNLOAD_IN_PAGE, Buffer.from(archive).toString('base64'), name);
    assert.deepEqual(second, { fileName: 'velliq-export-2026-12-13 (2).zip', path: path.join(folder, 'velliq-export-2026-12-13 (2).zip') });
    assert.deepEqual(fs.readFileSync(second.path), Buffer.from(archive));

    // A name that tries to leave the folder is cut to its last segment.
    const third = await desktop.executeAsync(DOWNLOAD_IN_PAGE, Buffer.from(archive).toString('base64'), '../../escape.zip');
    assert.equal(path.dirname(third.path), folder);
    assert.equal(fs.existsSync(path.join(desktop.dirs.home, '..', 'escape.zip')), false);
  });
});

describe('the Settings export row in the desktop window', () => {
  const present = (css) => desktop.execute((s) => document.querySelector(s) !== null, css);
  const exportRow = () =>
    desktop.execute(
      () => [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Export everything as .zip')) ?? null,
    );

  it('pressing it saves an archive of the entries, with front matter and a manifest naming each member', async () => {
    await signUpWithKey(desktop, backend, { prefix: 'export' });
    await desktop.open('/notes');
    await desktop.waitFor(() => present('[data-pane="entry"], [role="tablist"]'), 'the workspace', 15000);
    await desktop.click('button[aria-label="Open settings"]');
    const row = await desktop.waitFor(exportRow, 'the export row', 15000);
    const folder = path.join(desktop.dirs.home, 'Downloads');
    const before = new Set(fs.existsSync(folder) ? fs.readdirSync(folder) : []);
    await desktop.click(row);

    const saved = await desktop.waitFor(
      () => {
        const fresh = fs.readdirSync(folder).filter((name) => !before.has(name) && name.endsWith('.zip'));
        return fresh.length === 1 ? fresh[0] : null;
      },
      'the archive in the download folder',
      30000,
    );
    assert.match(saved, /^velliq-export-\d{4}-\d{2}-\d{2}\.zip$/);
    const members = await desktop.waitFor(() => {
      try {
        return unzipSync(fs.readFileSync(path.join(folder, saved)));
      } catch {
        return null; // still being written
      }
    }, 'a complete archive');
    const manifest = JSON.parse(strFromU8(members['velliq-export.json']));
    const entries = Object.keys(members).filter((name) => name !== 'velliq-export.json');
    assert.ok(entries.length >= 1, 'the welcome note is exported');
    assert.deepEqual(manifest.files, entries);
    assert.equal(manifest.count, entries.length);
    for (const name of entries) {
      assert.match(name, /^(notes\/[^/]+|journal\/\d{4}\/\d{2}\/[^/]+)\.md$/);
      assert.match(strFromU8(members[name]), /^---\nvelliq_id: [0-9a-f-]{36}\nvelliq_type: (note|journal)\n/);
    }
    // The page says where the file went.
    await desktop.waitFor(
      () => desktop.execute((text) => document.body.textContent.includes(text), `Saved ${saved} to ${folder}`),
      'the saved-to message',
    );
  });
});
