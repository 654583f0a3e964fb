// The export's download inside the desktop program: the page hands a ZIP to
// a hidden download link exactly as the export does, the web view's download
// handling writes it into the user's download folder under a free name, and
// the page is told where it went.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { strFromU8, unzipSync, zipSync } from 'fflate';
import { startDesktop } from '../../../host/tests/e2e/harness.mjs';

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
before(async () => {
  desktop = await startDesktop();
  await desktop.open('/welcome');
});
after(() => desktop?.stop());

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
