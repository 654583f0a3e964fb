// Sync without a button, measured across devices of one account on loopback:
//  1. edit → visible: a note renamed in one Chromium profile until its new
//     title is drawn in another profile's list (realtime notice, pull,
//     decrypt, redraw), p50/p99 over BENCH_EDITS edits (default 100); beside
//     it the bare server path of the same edits (a Node client's update until
//     a second Node client's realtime notice), so the device's share shows.
//  2. idle CPU of the signed-in desktop program over BENCH_IDLE_SECONDS
//     (default 60): utime+stime from /proc/<pid>/stat of the program and its
//     WebKit processes; beside it the backend's own CPU in the same window.
// The idle figure needs the built program and the backend's built port free; skipped otherwise.
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import { programPath, startDesktop } from '../../host/tests/e2e/harness.mjs';
import { buildUiFor, serveFolder, startBackend, stopBackends } from '../tests/browser/identityE2e.mjs';
import { composeNote, createAccountKey, openBrowserDevice, renameNote, waitForStatus } from '../tests/browser/syncDevicePage.mjs';
import { signUpWithKey } from '../tests/desktop/desktopSignUp.mjs';
import { processTree } from '../../host/bench/processTree.mjs';

const EDITS = Number(process.env.BENCH_EDITS ?? 100);
const IDLE_SECONDS = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const PASSPHRASE = 'Bench lantern 12 keys';
const BUILT_PORT = Number(new URL(process.env.VELLIQ_BACKEND_URL || 'http://127.0.0.1:54321').port);
const CLOCK_TICKS = 100; // USER_HZ on Linux

const quantile = (xs, q) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(sorted.length * q) - 1))];
};
const summary = (xs) =>
  `p50 ${quantile(xs, 0.5).toFixed(0)} ms, p99 ${quantile(xs, 0.99).toFixed(0)} ms, max ${Math.max(...xs).toFixed(0)} ms`;
const loadavg = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

/** Edit → visible between two Chromium profiles, and the bare server path of the same edits. */
async function editToVisible() {
  const backend = await startBackend({ codeResendGap: 0 });
  const uiDir = await buildUiFor(backend.url);
  const site = await serveFolder(uiDir);
  const browsers = [];
  try {
    const email = `bench-sync-${Date.now()}@example.com`;
    const owner = await backend.signUp(email);
    await createAccountKey(owner, PASSPHRASE);
    const pages = [];
    for (let i = 0; i < 2; i++) {
      const { session } = await backend.signUp(email);
      const device = await openBrowserDevice({ session, backendUrl: backend.url, siteUrl: site.url, passphrase: PASSPHRASE });
      browsers.push(device.browser);
      pages.push(device.page);
    }
    const [a, b] = pages;
    await composeNote(a, 'Bench edit 0');
    // The receiving page notes when each title is first drawn, by the shared wall clock.
    await b.evaluate(() => {
      window.__seen = new Map();
      const look = () => {
        for (const el of document.querySelectorAll('.velliq-list-pane .velliq-entry-row-title-text')) {
          if (!window.__seen.has(el.textContent)) window.__seen.set(el.textContent, Date.now());
        }
      };
      new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
      look();
    });
    await b.waitForFunction(() => window.__seen.has('Bench edit 0'), null, { timeout: 15000 });
    const app = [];
    for (let i = 1; i <= EDITS; i++) {
      const title = `Bench edit ${i}`;
      await a
        .locator('.velliq-entry-row', { hasText: `Bench edit ${i - 1}` })
        .first()
        .click({ button: 'right' });
      await a.getByRole('menuitem', { name: 'Rename' }).click();
      const field = a.getByRole('textbox', { name: 'Rename note' });
      await field.fill(title);
      // The edit happens in the page on Enter; its time is taken there, on the same clock.
      const editedAt = await field.evaluate((input) => {
        const at = Date.now();
        input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        return at;
      });
      await b.waitForFunction((t) => window.__seen.has(t), title, { timeout: 30000 });
      app.push((await b.evaluate((t) => window.__seen.get(t), title)) - editedAt);
    }
    await renameNote(a, `Bench edit ${EDITS}`, 'Bench done');
    console.log(
      `sync edit → visible on another Chromium device, ${EDITS} renames: ${summary(app)} (budget p99 ≤ 1000 ms; load ${loadavg()})`,
    );

    // Reference: the same number of updates of one row between two Node clients, server only.
    const sender = await backend.signUp(email);
    const listener = await backend.signUp(email);
    const { data: row, error } = await sender.client
      .from('encrypted_entries')
      .select('id, updated_at')
      .eq('user_id', sender.userId)
      .limit(1)
      .single();
    if (error) throw new Error(error.message);
    const heard = new Map();
    const waiting = new Map();
    const channel = listener.client
      .channel(`bench:${Date.now()}`)
      .on(
        'postgres_changes',
        { event: 'UPDATE', schema: 'public', table: 'encrypted_entries', filter: `user_id=eq.${listener.userId}` },
        (p) => {
          heard.set(p.new.updated_at, Date.now());
          waiting.get(p.new.updated_at)?.();
        },
      );
    await new Promise((resolve, reject) =>
      channel.subscribe((s) => (s === 'SUBSCRIBED' ? resolve() : s !== 'CLOSED' && reject(new Error(s)))),
    );
    const bare = [];
    let stamp = Date.parse(row.updated_at);
    for (let i = 0; i < EDITS; i++) {
      stamp += 1000;
      const updatedAt = new Date(stamp).toISOString();
      const arrived = new Promise((resolve) => waiting.set(updatedAt, resolve));
      const sentAt = Date.now();
      const { error: updateError } = await sender.client.from('encrypted_entries').update({ updated_at: updatedAt }).eq('id', row.id);
      if (updateError) throw new Error(updateError.message);
      await arrived;
      bare.push(heard.get(updatedAt) - sentAt);
    }
    console.log(`sync reference: bare update → realtime notice between two Node clients, same server, ${EDITS} updates: ${summary(bare)}`);
  } finally {
    for (const browser of browsers) await browser.close();
    await site.close();
    await stopBackends();
    await fsp.rm(uiDir, { recursive: true, force: true });
  }
}

/** Name and CPU ticks (utime + stime) of a process, or null when it is gone. */
function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { name, ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

/** Idle CPU of the signed-in desktop program on its notes, and of the backend in the same window. */
async function idleDesktopCpu() {
  if (!fs.existsSync(programPath)) {
    console.log('sync idle CPU of the desktop program: skipped (build/bin/velliq is missing: run make build)');
    return;
  }
  let backend;
  try {
    backend = await startBackend({ port: BUILT_PORT });
  } catch (error) {
    console.log(`sync idle CPU of the desktop program: skipped (backend port ${BUILT_PORT} unavailable: ${error.message})`);
    return;
  }
  const desktop = await startDesktop();
  try {
    await signUpWithKey(desktop, backend, { prefix: 'bench-idle', passphrase: PASSPHRASE });
    await desktop.open('/notes');
    await desktop.waitFor(
      () => desktop.execute(() => document.querySelector('button[aria-label="Sync status: Synced"]') !== null),
      'the first run to finish',
      30000,
    );
    await new Promise((resolve) => setTimeout(resolve, 5000));
    const [program] = desktop.programPids();
    const pids = processTree(program);
    const before = new Map(pids.map((pid) => [pid, cpuTicks(pid)]));
    const serverPid = backend.server.child.pid;
    const serverBefore = cpuTicks(serverPid);
    const started = Date.now();
    await new Promise((resolve) => setTimeout(resolve, IDLE_SECONDS * 1000));
    const seconds = (Date.now() - started) / 1000;
    const share = (ticks) => ((ticks / CLOCK_TICKS / seconds) * 100).toFixed(2);
    let total = 0;
    const parts = [];
    for (const pid of pids) {
      const then = before.get(pid);
      const now = cpuTicks(pid);
      if (!then || !now) continue;
      total += now.ticks - then.ticks;
      parts.push(`${now.name} ${share(now.ticks - then.ticks)} %`);
    }
    const serverAfter = cpuTicks(serverPid);
    console.log(
      `sync idle CPU of the signed-in desktop program over ${seconds.toFixed(0)} s: ${share(total)} % of one core ` +
        `(${parts.join(', ')}; budget ≤ 1 %; load ${loadavg()})`,
    );
    console.log(`sync reference: the backend serving it in the same window ${share(serverAfter.ticks - serverBefore.ticks)} % of one core`);
  } finally {
    await desktop.stop();
    await stopBackends();
  }
}

await editToVisible();
await idleDesktopCpu();
