// Desktop end-to-end harness: drives the real program (build/bin/velliq) in a
// private headless desktop through WebKitWebDriver.
//
//   import { startDesktop } from '../../../host/tests/e2e/harness.mjs';
//   const desktop = await startDesktop();          // Xvfb, session bus, unlocked keyring, driver, program
//   after(() => desktop.stop());                    // also runs on failure; stop() is idempotent
//   await desktop.open('/journal');                 // velliq://app/journal, waits for the load
//   const title = await desktop.execute('return document.title');
//   const v = await desktop.executeAsync('const done = arguments[arguments.length - 1];'
//       + 'window.__VELLIQ_HOST__.invoke("keychain_get", {account: "a"}).then(done, (e) => done({error: e}))');
//   const r = await desktop.invoke('plugin:sql|select', { db, query }); // { ok: true, value } or { ok: false, error }
//   await desktop.click('button.save'); await desktop.sendKeys('input[name=email]', 'a@b.c');
//   await desktop.screenshot('/tmp/shot.png');
//   await desktop.restart();                        // quit and start the program again, same HOME and XDG dirs
//   desktop.dirs  → { root, home, config, data, cache, appConfig, appData }  (appConfig holds velliq.db)
//   desktop.env   → the environment the program runs with (DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, XDG_*)
//
// Options of startDesktop: { keyring = true, root (reuse this folder instead of a fresh one; it is then kept),
// extraEnv = {}, args = [] (more program arguments after --automation), startProgram = true }.
// Every process started here is stopped by stop(), and at process exit if a test forgot.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const programPath = path.join(repoRoot, 'build/bin/velliq');
export const APP_ID = 'com.velliq.desktop';
export const APP_ORIGIN = 'velliq://app';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

const running = new Set();
const ownedRoots = new Set();
function killEverything() {
  for (const child of running) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      /* already gone */
    }
  }
  for (const root of ownedRoots) fs.rmSync(root, { recursive: true, force: true, maxRetries: 3 });
}
process.on('exit', killEverything);
// A test run that is interrupted or timed out still takes its desktop down with it.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    killEverything();
    process.kill(process.pid, signal);
  });
}

function startProcess(command, args, { env, stdio = ['ignore', 'pipe', 'pipe'], name = command } = {}) {
  const child = spawn(command, args, { env, stdio, detached: true });
  child.label = name;
  child.output = '';
  for (const stream of [child.stdout, child.stderr]) stream?.on('data', (chunk) => (child.output += chunk));
  running.add(child);
  child.once('exit', () => running.delete(child));
  return child;
}

async function stopProcess(child, timeoutMs = 3000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    return;
  }
  const timer = setTimeout(() => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      /* gone */
    }
  }, timeoutMs);
  await exited;
  clearTimeout(timer);
}

function readLine(stream, what, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no answer within ${timeoutMs} ms`)), timeoutMs);
    stream.on('data', function onData(chunk) {
      text += chunk;
      const newline = text.indexOf('\n');
      if (newline >= 0) {
        clearTimeout(timer);
        stream.off('data', onData);
        resolve(text.slice(0, newline).trim());
      }
    });
  });
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(check, what, timeoutMs = 10000, everyMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      /* not yet */
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

/** Xvfb on a free display number; resolves with { child, display }. */
async function startXvfb() {
  const child = startProcess('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp', '-nolisten', 'unix'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    name: 'Xvfb',
  });
  // -nolisten unix leaves the abstract socket, which is what clients use first.
  const number = await readLine(child.stdio[3], 'Xvfb');
  return { child, display: `:${number}` };
}

/** A private session bus; resolves with { child, address }. */
async function startSessionBus(env) {
  const child = startProcess('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, name: 'dbus-daemon' });
  const address = await readLine(child.stdout, 'dbus-daemon');
  return { child, address };
}

/** gnome-keyring with an unlocked login collection, owning org.freedesktop.secrets on the bus. */
async function startKeyring(env) {
  const child = startProcess('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
    name: 'gnome-keyring-daemon',
  });
  child.stdin.end('velliq-test-password');
  await waitFor(() => {
    const r = spawnSync(
      'dbus-send',
      [
        '--session',
        '--print-reply',
        '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner',
        'string:org.freedesktop.secrets',
      ],
      { env, encoding: 'utf8' },
    );
    return r.stdout.includes('boolean true');
  }, 'the keyring to own org.freedesktop.secrets');
  return child;
}

class WebDriverError extends Error {}

async function request(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${route}: ${response.status} ${text}`);
  }
  if (!response.ok) {
    const v = json.value ?? {};
    throw new WebDriverError(`${method} ${route}: ${v.error ?? response.status}: ${v.message ?? text}`);
  }
  return json.value;
}

/**
 * The environment that makes a WebDriver-driven window draw the way a plain
 * launch draws on this machine. The program draws without compositing where
 * GL is software-only (no GPU render node), but keeps compositing under
 * WebDriver, whose click checks misjudge the other mode; benchmarks of what a
 * user sees pass this to measure the user's drawing.
 */
export function userDrawingEnv() {
  const gpu = fs.existsSync('/dev/dri') && fs.readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  // Without compositing, a plain launch also turns WebKit's DMA-BUF renderer off (application.cpp).
  return gpu ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: '1', WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
}

/**
 * Starts a private desktop and the program under WebKitWebDriver. See the top of this file.
 */
export async function startDesktop({ keyring = true, root, extraEnv = {}, args = [], startProgram = true } = {}) {
  if (!fs.existsSync(programPath)) throw new Error(`${programPath} is missing: run make build first`);
  const ownsRoot = !root;
  root ??= await fsp.mkdtemp(path.join(os.tmpdir(), 'velliq-desktop-'));
  if (ownsRoot) ownedRoots.add(root);
  const dirs = {
    root,
    home: path.join(root, 'home'),
    runtime: path.join(root, 'runtime'),
    config: path.join(root, 'home/.config'),
    data: path.join(root, 'home/.local/share'),
    cache: path.join(root, 'home/.cache'),
  };
  dirs.appConfig = path.join(dirs.config, APP_ID);
  dirs.appData = path.join(dirs.data, APP_ID);
  for (const dir of [dirs.home, dirs.config, dirs.data, dirs.cache]) await fsp.mkdir(dir, { recursive: true });
  await fsp.mkdir(dirs.runtime, { recursive: true, mode: 0o700 });

  const baseEnv = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: dirs.home,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    NO_AT_BRIDGE: '1', // no accessibility bus: it would outlive the test
    GTK_A11Y: 'none',
    ...extraEnv,
  };
  const processes = {};
  const desktop = {
    dirs,
    env: null,
    driverUrl: null,
    sessionId: null,
    stopped: false,
  };

  async function stop() {
    if (desktop.stopped) return;
    desktop.stopped = true;
    await quitProgram().catch(() => {});
    for (const name of ['driver', 'keyring', 'bus', 'xvfb']) await stopProcess(processes[name]);
    if (ownsRoot) {
      await fsp.rm(root, { recursive: true, force: true, maxRetries: 5 });
      ownedRoots.delete(root);
    }
  }

  async function startSession() {
    const value = await request(desktop.driverUrl, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: programPath, args: ['--automation', ...args] } },
      },
    });
    desktop.sessionId = value.sessionId;
  }

  async function quitProgram() {
    if (!desktop.sessionId) return;
    const id = desktop.sessionId;
    desktop.sessionId = null;
    await request(desktop.driverUrl, 'DELETE', `/session/${id}`);
    await waitFor(() => desktop.programPids().length === 0, 'the program to exit', 10000).catch(() => {});
  }

  const s = (route) => {
    if (!desktop.sessionId) throw new Error('no program session: call restart()');
    return `/session/${desktop.sessionId}${route}`;
  };
  const toScript = (script) => (typeof script === 'function' ? `return (${script}).apply(null, arguments)` : script);

  async function elementId(target) {
    if (typeof target === 'object' && target?.[ELEMENT_KEY]) return target[ELEMENT_KEY];
    const found = await request(desktop.driverUrl, 'POST', s('/element'), { using: 'css selector', value: target });
    return found[ELEMENT_KEY];
  }

  Object.assign(desktop, {
    stop,
    /** Navigates to a URL (an absolute velliq://app/… address or any URL) and waits for the load. */
    navigate: (url) => request(desktop.driverUrl, 'POST', s('/url'), { url }),
    /** Opens an in-app path such as "/" or "/journal". */
    open: (appPath = '/') => desktop.navigate(APP_ORIGIN + appPath),
    currentUrl: () => request(desktop.driverUrl, 'GET', s('/url')),
    /** Runs a script (text with `return`, or a function) synchronously in the page; resolves with its value. */
    execute: (script, ...scriptArgs) =>
      request(desktop.driverUrl, 'POST', s('/execute/sync'), { script: toScript(script), args: scriptArgs }),
    /** Runs a script whose last argument is the callback to call with the result. */
    executeAsync: (script, ...scriptArgs) =>
      request(desktop.driverUrl, 'POST', s('/execute/async'), { script: toScript(script), args: scriptArgs }),
    /** Calls a host command from the page: resolves { ok: true, value } or { ok: false, error } (never throws on rejection). */
    invoke: (command, commandArgs = {}) =>
      desktop.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__VELLIQ_HOST__.invoke(arguments[0], arguments[1]).then(
           (value) => done({ ok: true, value: value === undefined ? '(undefined)' : value }),
           (error) => done({ ok: false, error: typeof error === 'string' ? error : '(not a string) ' + String(error) }));`,
        command,
        commandArgs,
      ),
    find: (css) => request(desktop.driverUrl, 'POST', s('/element'), { using: 'css selector', value: css }),
    findAll: (css) => request(desktop.driverUrl, 'POST', s('/elements'), { using: 'css selector', value: css }),
    click: async (target) => request(desktop.driverUrl, 'POST', s(`/element/${await elementId(target)}/click`), {}),
    sendKeys: async (target, text) => request(desktop.driverUrl, 'POST', s(`/element/${await elementId(target)}/value`), { text }),
    /**
     * Types `text` into whatever has the focus, one key at a time with `gapMs`
     * between keys, paced by the driver in one request (a typist, not a burst).
     */
    typeKeys: async (text, gapMs) => {
      const actions = [];
      for (const key of text)
        actions.push({ type: 'keyDown', value: key }, { type: 'keyUp', value: key }, { type: 'pause', duration: gapMs });
      await request(desktop.driverUrl, 'POST', s('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
      await request(desktop.driverUrl, 'DELETE', s('/actions'));
    },
    text: async (target) => request(desktop.driverUrl, 'GET', s(`/element/${await elementId(target)}/text`)),
    /** Waits until `check()` (async allowed) returns a truthy value; resolves with it. */
    waitFor: (check, what = 'a condition', timeoutMs = 10000) => waitFor(check, what, timeoutMs, 100),
    /** PNG of the page; written to `file` when given. Resolves with the bytes. */
    screenshot: async (file) => {
      const png = Buffer.from(await request(desktop.driverUrl, 'GET', s('/screenshot')), 'base64');
      if (file) await fsp.writeFile(file, png);
      return png;
    },
    /** The last `chars` characters the driver and the program it runs printed, for a failure's message. */
    programOutput: (chars = 3000) => (processes.driver?.output ?? '').slice(-chars),
    /** Ends the program (the WebDriver session); the desktop, bus and keyring stay up. */
    quit: quitProgram,
    /** Quits and starts the program again with the same HOME and XDG folders. */
    restart: async () => {
      await quitProgram();
      await startSession();
    },
    /** Process ids of programs running on this private session bus. */
    programPids: () => {
      const pids = [];
      for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        try {
          if (fs.readlinkSync(`/proc/${entry}/exe`) !== programPath) continue;
          const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8');
          if (environ.includes(`DBUS_SESSION_BUS_ADDRESS=${desktop.env.DBUS_SESSION_BUS_ADDRESS}\0`)) pids.push(Number(entry));
        } catch {
          /* gone or not ours */
        }
      }
      return pids;
    },
    /** Runs the program once more, as a user's second launch would; resolves { code, output }. */
    launchAgain: (extraArgs = []) =>
      new Promise((resolve, reject) => {
        const child = startProcess(programPath, extraArgs, { env: desktop.env, name: 'second launch' });
        const timer = setTimeout(() => reject(new Error('second launch did not exit')), 15000);
        child.once('exit', (code) => {
          clearTimeout(timer);
          resolve({ code, output: child.output });
        });
      }),
  });

  try {
    const xvfb = await startXvfb();
    processes.xvfb = xvfb.child;
    const bus = await startSessionBus({ ...baseEnv, DISPLAY: xvfb.display });
    processes.bus = bus.child;
    desktop.env = { ...baseEnv, DISPLAY: xvfb.display, DBUS_SESSION_BUS_ADDRESS: bus.address };
    if (keyring) processes.keyring = await startKeyring(desktop.env);
    const port = await freePort();
    processes.driver = startProcess('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: desktop.env,
      name: 'WebKitWebDriver',
    });
    desktop.driverUrl = `http://127.0.0.1:${port}`;
    await waitFor(() => request(desktop.driverUrl, 'GET', '/status').then((v) => v.ready !== undefined), 'WebKitWebDriver');
    if (startProgram) await startSession();
  } catch (error) {
    const logs = Object.values(processes)
      .filter(Boolean)
      .map((p) => `--- ${p.label}\n${p.output.slice(-2000)}`)
      .join('\n');
    await stop();
    throw new Error(`${error.message}\n${logs}`);
  }
  return desktop;
}
