// Argon2id key derivation (m=19456 KiB, t=2, p=1, 32 bytes) with the libsodium
// build the program ships, in Chromium and in the desktop program's web view,
// and through the desktop host's native command (`kdf_argon2id`, called from
// the page as an unlock does), each against native libsodium with the same
// parameters and inputs. Prints medians and minimums and their ratios to
// native, and records the unlock figures for the budget table.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { launchBrowser, repoRoot, serveUi } from '../tests/browser/harness.mjs';

const PASSPHRASE = 'benchmark passphrase 1A';
const SALT = Array.from({ length: 16 }, (_, i) => i * 11);
const M = 19456;
const T = 2;
const RUNS = 9;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

/** Compiles and runs a small native libsodium timer; resolves { key, times }. */
async function timeNative() {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-argon2-bench-'));
  try {
    const source = path.join(dir, 'argon2.c');
    const binary = path.join(dir, 'argon2');
    await fsp.writeFile(
      source,
      `#include <sodium.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
static double now_ms(void) { struct timespec ts; clock_gettime(CLOCK_MONOTONIC, &ts); return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6; }
int main(void) {
  if (sodium_init() < 0) return 1;
  const char *pw = "${PASSPHRASE}";
  unsigned char salt[16] = {${SALT.join(',')}}, key[32];
  if (crypto_pwhash(key, 32, pw, strlen(pw), salt, ${T}, (size_t)${M} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) return 2;
  for (int i = 0; i < 32; i++) printf("%02x", key[i]);
  for (int r = 0; r < ${RUNS}; r++) {
    double start = now_ms();
    if (crypto_pwhash(key, 32, pw, strlen(pw), salt, ${T}, (size_t)${M} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) return 2;
    printf(" %.3f", now_ms() - start);
  }
  printf("\\n");
  return 0;
}
`,
    );
    execFileSync('cc', ['-O2', '-o', binary, source, '-lsodium']);
    const [key, ...times] = execFileSync(binary, { encoding: 'utf8' }).trim().split(' ');
    return { key, times: times.map(Number) };
  } finally {
    await fsp.rm(dir, { recursive: true, force: true });
  }
}

/**
 * Runs in the page: finds the libsodium chunk the program ships (following
 * the module graph from the page's scripts), loads it and times Argon2id.
 */
async function timeShippedArgon2id([passphrase, saltBytes, m, t, runs]) {
  const seen = new Set();
  const queue = [...document.querySelectorAll('script[src]')].map((script) => new URL(script.src).pathname);
  // The program ships libsodium twice: the standard build for sealing and the
  // sumo build, which alone has Argon2id, where keys are derived in the page.
  const chunks = [];
  while (queue.length > 0) {
    const next = queue.shift();
    if (seen.has(next)) continue;
    seen.add(next);
    const text = await (await fetch(next)).text();
    for (const [, name] of text.matchAll(/(?:assets\/|\.\/)([A-Za-z0-9_.-]+\.js)/g)) {
      if (/^libsodium-wrappers/.test(name)) {
        if (!chunks.includes(`/assets/${name}`)) chunks.push(`/assets/${name}`);
      } else queue.push(`/assets/${name}`);
    }
  }
  let sodium = null;
  for (const chunk of chunks) {
    // The library attaches its functions once `ready` has settled.
    const candidate = (await import(chunk)).default;
    await candidate.ready;
    if (typeof candidate.crypto_pwhash === 'function') {
      sodium = candidate;
      break;
    }
  }
  if (!sodium) return { error: `no libsodium chunk with Argon2id among ${chunks.length}` };
  const salt = Uint8Array.from(saltBytes);
  const derive = () => sodium.crypto_pwhash(32, passphrase, salt, t, m * 1024, sodium.crypto_pwhash_ALG_ARGON2ID13);
  const key = Array.from(derive(), (b) => b.toString(16).padStart(2, '0')).join('');
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    derive();
    times.push(performance.now() - start);
  }
  return { key, times };
}

const ARGS = [PASSPHRASE, SALT, M, T, RUNS];

async function timeChromium() {
  const site = await serveUi();
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(`${site.url}/download`);
    return await page.evaluate(timeShippedArgon2id, ARGS);
  } finally {
    await browser.close();
    await site.close();
  }
}

/**
 * Runs in a page: times the browser's unlock path as the program takes it, a
 * fresh worker per derivation (kdfWorker: load libsodium, derive, end). The
 * worker is found by following the module graph from the page's scripts.
 */
async function timeWorkerPath([passphrase, saltBytes, m, t, runs]) {
  const seen = new Set();
  const queue = [...document.querySelectorAll('script[src]')].map((script) => new URL(script.src).pathname);
  let worker = null;
  while (queue.length > 0 && !worker) {
    const next = queue.shift();
    if (seen.has(next)) continue;
    seen.add(next);
    const text = await (await fetch(next)).text();
    for (const [, name] of text.matchAll(/(?:assets\/|\.\/)([A-Za-z0-9_.-]+\.js)/g)) {
      if (/^kdfWorker-/.test(name)) worker = `/assets/${name}`;
      else queue.push(`/assets/${name}`);
    }
  }
  if (!worker) return { error: 'key derivation worker not found' };
  const params = { algo: 'argon2id', salt: Uint8Array.from(saltBytes), m, t, p: 1 };
  const derive = () =>
    new Promise((resolve, reject) => {
      const w = new Worker(worker, { type: 'module' });
      w.onmessage = (event) => {
        w.terminate();
        if (event.data.key) resolve(event.data.key);
        else reject(new Error(event.data.error));
      };
      w.onerror = (event) => {
        w.terminate();
        reject(new Error(event.message));
      };
      w.postMessage({ passphrase, params });
    });
  const key = Array.from(await derive(), (b) => b.toString(16).padStart(2, '0')).join('');
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await derive();
    times.push(performance.now() - start);
  }
  return { key, times };
}

/**
 * Runs in the desktop page: times the host's native command the way an
 * unlock calls it (bridge included), and in the same page the bridge's fixed
 * costs: a command refused at once on the main loop (the message and reply
 * path alone) and the smallest derivation (m=8 KiB, t=1: the worker thread
 * and the post back to the main loop as well).
 */
async function timeHostCommand([passphrase, saltBytes, m, t, runs]) {
  const host = window.__VELLIQ_HOST__;
  const args = { passphrase, salt: saltBytes, m, t, p: 1 };
  const time = async (call) => {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      await call();
      times.push(performance.now() - start);
    }
    return times;
  };
  const key = await host.invoke('kdf_argon2id', args);
  const times = await time(() => host.invoke('kdf_argon2id', args));
  const refusedTimes = await time(() => host.invoke('no_such_command', {}).catch(() => null));
  const smallestTimes = await time(() => host.invoke('kdf_argon2id', { ...args, m: 8, t: 1 }));
  return { key, times, refusedTimes, smallestTimes };
}

async function timeWebView() {
  const { startDesktop } = await import('../../host/tests/e2e/harness.mjs');
  const desktop = await startDesktop({ keyring: false });
  const inPage = (fn) =>
    desktop.executeAsync(
      `const done = arguments[arguments.length - 1];
       (${fn})(arguments[0]).then(done, (e) => done({ error: String(e) }));`,
      ARGS,
    );
  try {
    await desktop.open('/download');
    return { wasm: await inPage(timeShippedArgon2id), worker: await inPage(timeWorkerPath), host: await inPage(timeHostCommand) };
  } finally {
    await desktop.stop();
  }
}

/** Reports one path against native; answers its median in ms. */
function report(label, result, native) {
  if (result.error) throw new Error(`${label}: ${result.error}`);
  if (result.key !== native.key) throw new Error(`${label} derived a different key than native libsodium`);
  const ms = median(result.times);
  const min = Math.min(...result.times);
  // On a shared machine the minimum is the steadier figure; both ratios are shown.
  console.log(
    `${label.padEnd(34)} median ${ms.toFixed(1)} ms  (min ${min.toFixed(1)})  ` +
      `ratio to native: median ${(ms / median(native.times)).toFixed(2)}x, min ${(min / Math.min(...native.times)).toFixed(2)}x`,
  );
  return ms;
}

// Native libsodium is timed before and after the other paths and its samples
// pooled: on a shared machine the load moves during the run, and a reference
// taken only at the start made later paths look slower than they are.
const nativeBefore = await timeNative();
const chromium = await timeChromium();
const hasProgram = fs.existsSync(path.join(repoRoot, 'build/bin/velliq'));
const webView = hasProgram ? await timeWebView() : null;
const nativeAfter = await timeNative();
if (nativeAfter.key !== nativeBefore.key) throw new Error('native libsodium gave two different keys');
const native = { key: nativeBefore.key, times: [...nativeBefore.times, ...nativeAfter.times] };
console.log(`Argon2id m=${M} KiB t=${T} p=1, ${RUNS} runs each after one warm-up`);
console.log(
  `${'native libsodium'.padEnd(34)} median ${median(native.times).toFixed(1)} ms  (min ${Math.min(...native.times).toFixed(1)}; ` +
    `before ${median(nativeBefore.times).toFixed(1)}, after ${median(nativeAfter.times).toFixed(1)})`,
);
const unlock = { nativeMs: median(native.times) };
unlock.chromiumMs = report('Chromium (shipped wasm)', chromium, native);
if (webView) {
  unlock.desktopWasmMs = report('desktop web view (shipped wasm)', webView.wasm, native);
  unlock.desktopWorkerMs = report('desktop web view, worker per unlock', webView.worker, native);
  unlock.desktopMs = report('desktop host command (unlock path)', webView.host, native);
  // The bridge's own share of an unlock, measured in the same page.
  for (const [label, times] of [
    ['  bridge: a command refused at once', webView.host.refusedTimes],
    ['  bridge: smallest derivation', webView.host.smallestTimes],
  ])
    console.log(`${label.padEnd(34)} median ${median(times).toFixed(1)} ms  (min ${Math.min(...times).toFixed(1)})`);
  unlock.bridgeRoundTripMs = median(webView.host.refusedTimes);
} else {
  console.log('desktop web view: skipped, build/bin/velliq is missing');
}
(await import('./benchResults.mjs')).recordBenchFigures('unlock', unlock);
