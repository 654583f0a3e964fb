// Editor benchmark: open a 1 MB entry in the entry pane, keystroke-to-paint
// latency while typing in it (p50/p95), and the session's save (seal, text
// and tag rows in one batch) p95 with 10,000 entries stored, measured
//   1. in Debian's Chromium on a test-mode build (the real app, OPFS database),
//   2. in the desktop program through the host's SQL bridge (when built).
// In Chromium "open" runs from the click on the entry's row in the notes list
// (the list shown, the editor's code loaded, the page settled) to the first
// frame painted with the entry's text in the editor; on the desktop from
// mounting the entry pane alone to its first frame with the text.
// Each column comes with same-run references, so machine load can be factored
// out: a bare CodeMirror view over the same document (without and with the
// same Markdown parser) for open and typing, and a plain UPDATE of the same
// row for the save; a plain text area for the floor of the key-to-paint
// method. A key's latency runs from its keydown event's timeStamp (the key is
// real input, stamped when the browser makes it: CDP key events in Chromium,
// WebDriver keys on the desktop) to the first task after the next animation
// frame, so it includes the wait for that frame. Keys come on a typist's
// clock, not after the page has answered the key before: in Chromium each key
// is sent at its own time (typistClock.mjs), so a page busy between two keys
// shows in the next key's latency as a user would see it; the desktop's
// driver sends a key after its pause whatever the page does, and the key's
// stamp is taken before the page gets it. BENCH_ENTRIES overrides the count, BENCH_KEYS the number
// of keys typed per figure. Prints one table of figures (ms) and the load.
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { bundleEditorPage } from './editorBundle.mjs';
import { typeOnTheClock } from './typistClock.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const KEYSTROKES = Number(process.env.BENCH_KEYS ?? 200);
// A fast typist: about 15 keys a second.
const KEY_GAP_MS = 65;
const SAVES = 60;
// The session writes at most once per pause of this length.
const SAVE_GAP_MS = 500;
const PHRASE = 'typing into a very large entry ';
const work = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-editor-bench-'));

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

const round = (v) => Math.round(v * 10) / 10;
const keyFigures = (label, keys) => ({
  [`${label} p50`]: round(percentile(keys, 50)),
  [`${label} p95`]: round(percentile(keys, 95)),
  [`${label} keys`]: keys.length,
});

function summary(f) {
  return {
    'open 1 MB entry': round(f.openMs),
    'ref: open bare CodeMirror + Markdown': round(f.bareOpenMs),
    ...keyFigures('keystroke', f.keys),
    ...keyFigures('ref: bare CodeMirror keystroke', f.bareKeys),
    ...keyFigures('ref: bare CodeMirror + Markdown keystroke', f.markdownKeys),
    ...keyFigures('ref: plain text area keystroke', f.textareaKeys),
    [`save p95 at ${count}`]: round(percentile(f.saves, 95)),
    'save p50': round(percentile(f.saves, 50)),
    'ref: bare UPDATE p95': round(percentile(f.bareSaves, 95)),
  };
}

const typedText = (n) => PHRASE.repeat(Math.ceil(n / PHRASE.length)).slice(0, n);

let shared;
async function bundleShared() {
  shared ??= await import(pathToFileURL((await bundleEditorPage(work, 'editorBenchShared.ts', 'shared', 'es')).file).href);
  return shared;
}

async function inChromium() {
  const { startEntryBrowser, openSignedInTab } = await import('../tests/browser/entryPage.mjs');
  const { seedEditorEntries, saveThroughStore: saveEntry } = await import('./editorSeed.mjs');
  const { openFromList, editorWarmUpEnded } = await import('./editorOpen.mjs');
  const { bigEntryText, SMALL_TEXT } = await bundleShared();
  const reference = await bundleEditorPage(work, 'editorReference.ts', 'reference');
  const env = await startEntryBrowser();
  try {
    const page = await openSignedInTab(env, { width: 1280, height: 860 });
    await page.addScriptTag({ content: reference.script });
    const bigText = bigEntryText();
    const { small, big } = await seedEditorEntries(page, { count, smallText: SMALL_TEXT, bigText, copyTags: true });
    const saveThroughStore = (id, text) => saveEntry(page, id, text);
    const typeKeys = async () => {
      await page.evaluate(() => window.velliqEditorReference.recordKeys());
      await typeOnTheClock(page, typedText(KEYSTROKES), KEY_GAP_MS);
      await page.waitForTimeout(300);
      return page.evaluate(() => window.velliqEditorReference.takeKeys());
    };

    // BENCH_TRACE=1: what the page's main thread and its database did from the list's settling to the
    // open's paint (stderr); BENCH_TRACE=requests: the database requests alone, without the tracing's cost.
    const trace = process.env.BENCH_TRACE
      ? await (await import('./editorOpenTrace.mjs')).traceMainThread(page, { requestsOnly: process.env.BENCH_TRACE === 'requests' })
      : null;
    const openMs = await openFromList(page, big);
    if (trace) console.error((await trace.stop()).join('\n'));
    await page.evaluate(() => {
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.focus();
      view.dispatch({ selection: { anchor: Math.floor(view.state.doc.length / 2) }, scrollIntoView: true });
    });
    await page.waitForTimeout(300);
    const keys = await typeKeys();
    // Let the last save land before the entry is closed.
    await page.waitForTimeout(1500);
    // Saves come at least one save delay apart, as the session's timer spaces them; the page's
    // own reactions to a save (list, tags, search) settle in between rather than queue ahead of the next.
    const saves = [];
    for (let i = 0; i < SAVES; i++) {
      saves.push(await saveThroughStore(small, `${SMALL_TEXT}\n${i}`));
      await page.waitForTimeout(SAVE_GAP_MS);
    }
    const bareSaves = await page.evaluate(
      async ([id, n]) => {
        const row = await window.__velliqTest.entries.sql('getFirstAsync', 'SELECT encrypted_blob, nonce FROM entries WHERE id = ?', [id]);
        const times = [];
        for (let i = 0; i < n; i++) {
          const started = performance.now();
          await window.__velliqTest.entries.sql(
            'runAsync',
            'UPDATE entries SET encrypted_blob = ?, nonce = ?, updated_at = ? WHERE id = ?',
            [row.encrypted_blob, row.nonce, new Date().toISOString(), id],
          );
          times.push(performance.now() - started);
        }
        return times;
      },
      [small, SAVES],
    );

    await page.evaluate(() => window.__velliqTest.navigate('/notes'));
    // The references share no thread time with the app's editor warm-up (it ended before the open).
    await editorWarmUpEnded(page);
    await page.waitForTimeout(300);
    await page.evaluate((text) => window.velliqEditorReference.mountBare(text, false), bigText);
    const bareKeys = await typeKeys();
    const bareOpenMs = await page.evaluate((text) => window.velliqEditorReference.mountBare(text, true), bigText);
    const markdownKeys = await typeKeys();
    await page.evaluate(() => window.velliqEditorReference.mountTextarea());
    const textareaKeys = await typeKeys();
    await page.evaluate(() => window.velliqEditorReference.unmountBare());
    await page.close();
    return summary({ openMs, keys, saves, bareOpenMs, bareKeys, markdownKeys, textareaKeys, bareSaves });
  } finally {
    await env.stop();
  }
}

async function inDesktop() {
  if (!fs.existsSync(path.join(repoRoot, 'build/bin/velliq'))) return { skipped: 'the desktop program is not built' };
  const { bigEntryText } = await bundleShared();
  const { script, css } = await bundleEditorPage(work, 'editorBench.ts', 'desktop');
  const { startDesktop, userDrawingEnv } = await import(pathToFileURL(path.join(repoRoot, 'host/tests/e2e/harness.mjs')).href);
  // The window draws as a plain launch of the program draws on this machine
  // (WebDriver sessions would otherwise keep compositing); BENCH_DESKTOP_ENV
  // replaces that environment, e.g. '{}' for composited drawing.
  const extraEnv = process.env.BENCH_DESKTOP_ENV ? JSON.parse(process.env.BENCH_DESKTOP_ENV) : userDrawingEnv();
  console.log(`desktop drawing: ${extraEnv.WEBKIT_DISABLE_COMPOSITING_MODE ? 'without compositing (software GL)' : 'composited'}`);
  const desktop = await startDesktop({ extraEnv });
  const run = (body, ...args) =>
    desktop.executeAsync(
      `const done = arguments[arguments.length - 1];
       const args = Array.prototype.slice.call(arguments, 0, -1);
       (${body})(...args).then((value) => done({ ok: true, value }), (e) => done({ ok: false, failure: String(e && e.stack || e) }));`,
      ...args,
    );
  const value = (outcome) => {
    if (!outcome.ok) throw new Error(outcome.failure);
    return outcome.value;
  };
  // The first key goes to the element (which focuses it); the rest are typed
  // one at a time, KEY_GAP_MS apart, by the driver: a fast typist, as in
  // Chromium. (Element "send keys" would deliver each string's keys back to
  // back, so each key would also wait for the keys before it.)
  const typeKeys = async (into = '.cm-content') => {
    await desktop.execute('window.velliqEditorReference.recordKeys(); return true;');
    const text = typedText(KEYSTROKES);
    await desktop.sendKeys(into, text[0]);
    await new Promise((r) => setTimeout(r, KEY_GAP_MS));
    for (let i = 1; i < text.length; i += 25) await desktop.typeKeys(text.slice(i, i + 25), KEY_GAP_MS);
    await new Promise((r) => setTimeout(r, 500));
    return desktop.execute('return window.velliqEditorReference.takeKeys()');
  };
  try {
    await desktop.open('/');
    await desktop.execute(
      `${script}\nconst style = document.createElement('style'); style.textContent = arguments[0]; document.head.appendChild(style); return true;`,
      css,
    );
    const id = value(await run('async (n) => window.velliqEditorBench.prepare(n)', count));
    // BENCH_OPEN_AB=n first alternates n opens with and without the list's opened text (stderr only).
    for (let i = 0; i < 2 * Number(process.env.BENCH_OPEN_AB ?? 0); i++) {
      const listed = i % 2 === 1;
      const ab = value(await run('async (id, listed) => window.velliqEditorBench.open(id, listed)', id, listed));
      await desktop.execute('window.velliqEditorBench.close(); return true;');
      console.error(
        `desktop open ${listed ? 'listed' : 'unlisted'}: ${Math.round(ab.ms)} ${JSON.stringify(ab.phases, (k, v) => (typeof v === 'number' ? Math.round(v) : v))}`,
      );
    }
    const opened = value(await run('async (id) => window.velliqEditorBench.open(id)', id));
    const openMs = opened.ms;
    console.error(
      `desktop open phases (ms from mounting the pane): ${JSON.stringify(opened.phases, (k, v) => (typeof v === 'number' ? Math.round(v) : v))}`,
    );
    const reads = value(await run('async (id) => window.velliqEditorBench.rowReads(id, 9)', id));
    console.error(
      `desktop row reads, same run (median ms of 9): ${JSON.stringify(reads, (k, v) => (typeof v === 'number' ? Math.round(v * 10) / 10 : v))}`,
    );
    await desktop.execute(() => {
      const view = document.querySelector('.cm-content').cmTile.root.view;
      view.focus();
      view.dispatch({ selection: { anchor: Math.floor(view.state.doc.length / 2) }, scrollIntoView: true });
    });
    const keys = await typeKeys();
    await new Promise((r) => setTimeout(r, 1500));
    await desktop.execute('window.velliqEditorBench.close(); return true;');
    const saves = value(await run('async (n) => window.velliqEditorBench.saves("bench-1", n)', SAVES));
    const bareSaves = value(await run('async (n) => window.velliqEditorBench.bareSaves("bench-2", n)', SAVES));
    const bigText = bigEntryText();
    value(await run('async (text) => window.velliqEditorReference.mountBare(text, false)', bigText));
    const bareKeys = await typeKeys();
    const bareOpenMs = value(await run('async (text) => window.velliqEditorReference.mountBare(text, true)', bigText));
    const markdownKeys = await typeKeys();
    await desktop.execute('window.velliqEditorReference.mountTextarea(); return true;');
    const textareaKeys = await typeKeys('.velliq-bench-textarea');
    await desktop.execute('window.velliqEditorReference.unmountBare(); return true;');
    return summary({ openMs, keys, saves, bareOpenMs, bareKeys, markdownKeys, textareaKeys, bareSaves });
  } finally {
    await desktop.stop();
  }
}

const only = process.env.BENCH_ONLY;
const results = {};
try {
  for (const [name, fn] of [
    ['chromium', inChromium],
    ['desktop', inDesktop],
  ]) {
    if (only && only !== name) continue;
    try {
      results[name] = await fn();
    } catch (error) {
      results[name] = { failed: String(error?.message ?? error).split('\n')[0] };
    }
  }
} finally {
  await fsp.rm(work, { recursive: true, force: true });
}
const figures = {};
for (const [where, outcome] of Object.entries(results))
  for (const [figure, v] of Object.entries(outcome)) (figures[figure] ??= {})[where] = v;
console.log(`editor at ${count} entries (ms; budgets: keystroke p95 <= 16, open <= 200, desktop save p95 <= 10)`);
console.table(figures);
console.log(`load average: ${fs.readFileSync('/proc/loadavg', 'utf8').trim()}`);
(await import('./benchResults.mjs')).recordBenchFigures('editor', results);
if (Object.values(results).some((r) => r.failed)) process.exitCode = 1;
