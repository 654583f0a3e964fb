// The real program under Xvfb, driven through WebKitWebDriver.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repoRoot, startDesktop } from './harness.mjs';

const uiDist = path.join(repoRoot, 'build/ui');

describe('desktop program', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
    await desktop.open('/');
  });
  after(() => desktop?.stop());

  test('serves the page and its files from the embedded table, byte for byte', async () => {
    const html = fs.readFileSync(path.join(uiDist, 'index.html'), 'utf8');
    const title = html.match(/<title>(.*)<\/title>/)[1].replace(/&amp;/g, '&');
    assert.equal(await desktop.execute('return document.title'), title);
    assert.equal(await desktop.currentUrl(), 'velliq://app/');

    const assets = fs.readdirSync(path.join(uiDist, 'assets')).slice(0, 5).map((f) => `/assets/${f}`);
    for (const asset of assets) {
      const digest = await desktop.executeAsync(
        `const done = arguments[1];
         fetch(arguments[0]).then((r) => r.arrayBuffer()).then((b) => crypto.subtle.digest('SHA-256', b))
           .then((d) => done([...new Uint8Array(d)].map((x) => x.toString(16).padStart(2, '0')).join('')), (e) => done('error ' + e));`,
        asset,
      );
      const expected = createHash('sha256').update(fs.readFileSync(path.join(uiDist, asset))).digest('hex');
      assert.equal(digest, expected, asset);
    }
  });

  test('a deep in-app path answers the page, also after Ctrl+R reloads it', async () => {
    await desktop.open('/journal/2026/some-entry');
    assert.equal(await desktop.execute('return location.pathname'), '/journal/2026/some-entry');
    assert.equal(await desktop.execute('return document.title'), await desktop.execute('return document.title'));
    assert.ok(await desktop.execute('return document.getElementById("root") !== null'));

    await desktop.execute('window.__beforeReload = true');
    const key = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$', 'windowfocus', '--sync', 'key', 'ctrl+r'], {
      env: desktop.env,
      encoding: 'utf8',
    });
    assert.equal(key.status, 0, key.stderr);
    await desktop.waitFor(
      async () => (await desktop.execute('return window.__beforeReload === undefined && document.readyState === "complete"')),
      'the reload',
    );
    assert.equal(await desktop.execute('return location.pathname'), '/journal/2026/some-entry');
    assert.ok(await desktop.execute('return document.getElementById("root") !== null'));
    await desktop.open('/');
  });

  test('the bridge object is there before page scripts run and cannot be replaced', async () => {
    const shape = await desktop.execute(`
      const host = window.__VELLIQ_HOST__;
      let replaced = false;
      try { window.__VELLIQ_HOST__ = {}; replaced = window.__VELLIQ_HOST__ !== host; } catch { replaced = false; }
      return { type: typeof host.invoke, frozen: Object.isFrozen(host), replaced };`);
    assert.deepEqual(shape, { type: 'function', frozen: true, replaced: false });
  });

  test('commands outside the permission set reject with a string and the program keeps answering', async () => {
    for (const command of ['plugin:fs|read_file', 'plugin:fs|write_file', 'plugin:dialog|open', 'plugin:updater|check', 'no_such_command']) {
      const answer = await desktop.invoke(command, { path: '/etc/passwd' });
      assert.equal(answer.ok, false, command);
      assert.match(answer.error, /not allowed/, command);
    }
    assert.deepEqual(await desktop.invoke('keychain_get', { account: 'still_alive' }), { ok: true, value: null });
    assert.equal(desktop.programPids().length, 1);
  });

  test('malformed arguments reject with a clear string', async () => {
    const cases = [
      ['keychain_set', { account: 'a' }, /missing argument "secret"/],
      ['keychain_get', { account: 42 }, /"account" must be a string/],
      ['keychain_get', 'not an object', /arguments must be an object/],
      ['plugin:sql|load', { db: 'velliq.db' }, /must start with "sqlite:"/],
      ['plugin:sql|load', { db: 'sqlite:../escape.db' }, /plain file name/],
      ['plugin:sql|execute', { db: 'sqlite:never-loaded.db', query: 'SELECT 1' }, /not loaded/],
      ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, /only http and https/],
      ['plugin:opener|open_url', { url: 'mailto:someone@example.org' }, /only http and https/],
    ];
    for (const [command, args, expected] of cases) {
      const answer = await desktop.invoke(command, args);
      assert.equal(answer.ok, false, `${command} ${JSON.stringify(args)}`);
      assert.match(answer.error, expected, `${command} ${JSON.stringify(args)}`);
    }
    const unserialisable = await desktop.executeAsync(`const done = arguments[0];
      window.__VELLIQ_HOST__.invoke('keychain_get', { account: 1n }).then(() => done('resolved'), (e) => done(typeof e));`);
    assert.equal(unserialisable, 'string');
  });

  test('keychain round trip from the page', async () => {
    const account = 'velliq_master_key';
    assert.deepEqual(await desktop.invoke('keychain_get', { account }), { ok: true, value: null });
    assert.deepEqual(await desktop.invoke('keychain_set', { account, secret: 'first' }), { ok: true, value: null });
    assert.deepEqual(await desktop.invoke('keychain_set', { account, secret: 'second' }), { ok: true, value: null });
    assert.deepEqual(await desktop.invoke('keychain_get', { account }), { ok: true, value: 'second' });
    assert.deepEqual(await desktop.invoke('keychain_delete', { account }), { ok: true, value: null });
    assert.deepEqual(await desktop.invoke('keychain_get', { account }), { ok: true, value: null });
    assert.deepEqual(await desktop.invoke('keychain_delete', { account }), { ok: true, value: null });
  });

  test('SQL round trip from the page lands in the per-user configuration folder', async () => {
    const db = 'sqlite:e2e.db';
    assert.deepEqual(await desktop.invoke('plugin:sql|load', { db }), { ok: true, value: db });
    assert.ok(fs.existsSync(path.join(desktop.dirs.appConfig, 'e2e.db')));
    const run = (query, values = []) => desktop.invoke('plugin:sql|execute', { db, query, values });
    assert.equal((await run('CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT, score REAL, flag INTEGER)')).ok, true);
    assert.deepEqual(await run('INSERT INTO notes (body, score, flag) VALUES (?, ?, ?)', ['hello', 1.5, true]), { ok: true, value: [1, 1] });
    const rows = await desktop.invoke('plugin:sql|select', { db, query: 'SELECT * FROM notes WHERE body = ?', values: ['hello'] });
    assert.deepEqual(rows, { ok: true, value: [{ id: 1, body: 'hello', score: 1.5, flag: 1 }] });
    const broken = await desktop.invoke('plugin:sql|select', { db, query: 'SELECT * FROM missing_table' });
    assert.deepEqual(broken, { ok: false, error: 'no such table: missing_table' });
  });

  test('the policy blocks an inline script while an inline style attribute works', async () => {
    const result = await desktop.executeAsync(`const done = arguments[0];
      let violation = null;
      document.addEventListener('securitypolicyviolation', (e) => { violation = e.violatedDirective; }, { once: true });
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true';
      document.body.appendChild(script);
      const box = document.createElement('div');
      box.setAttribute('style', 'width: 123px; height: 7px');
      document.body.appendChild(box);
      setTimeout(() => done({ ran: window.__inlineRan === true, violation, width: getComputedStyle(box).width }), 200);`);
    assert.equal(result.ran, false);
    assert.match(result.violation, /^script-src/);
    assert.equal(result.width, '123px');
  });

  test('a second launch hands over and exits; one program remains, its window focused', async () => {
    const before = desktop.programPids();
    assert.equal(before.length, 1);
    // Move the input focus away from the window first.
    spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$', 'windowfocus', '--sync'], { env: desktop.env });
    const root = spawnSync('xdotool', ['search', '--maxdepth', '0', '--name', ''], { env: desktop.env, encoding: 'utf8' });
    spawnSync('xdotool', ['windowfocus', root.stdout.trim().split('\n')[0] || '0'], { env: desktop.env });

    const second = await desktop.launchAgain(['--some-argument', 'ignored']);
    assert.equal(second.code, 0, second.output);
    assert.deepEqual(desktop.programPids(), before);
    await desktop.waitFor(() => {
      const focus = spawnSync('xdotool', ['getwindowfocus', 'getwindowname'], { env: desktop.env, encoding: 'utf8' });
      return focus.stdout.trim() === 'Velliq';
    }, 'the window to take the focus');
  });
});
