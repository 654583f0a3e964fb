// The real program under Xvfb, driven through WebKitWebDriver.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { programPath, repoRoot, startDesktop } from './harness.mjs';

const uiDist = path.join(repoRoot, 'build/ui');

function focusedWindowName(desktop) {
  return spawnSync('xdotool', ['getwindowfocus', 'getwindowname'], { env: desktop.env, encoding: 'utf8' }).stdout.trim();
}

function visibleProgramWindows(desktop) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$'], { env: desktop.env, encoding: 'utf8' });
  return found.stdout.trim().split('\n').filter(Boolean).length;
}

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
    assert.ok((await desktop.currentUrl()).startsWith('velliq://app/'));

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

  test('a deep in-app path answers the page, also when Ctrl+R reloads it there', async () => {
    const answers = await desktop.executeAsync(`const done = arguments[0];
      const get = (p) => fetch(p).then(async (r) => ({ type: r.headers.get('content-type'),
        csp: r.headers.get('content-security-policy') !== null, body: await r.text() }));
      Promise.all(['/index.html', '/journal/2026/some-entry', '/assets/no-such-file.js'].map(get)).then(done, (e) => done(String(e)));`);
    const [page, deep, unknown] = answers;
    assert.match(page.type, /^text\/html/);
    assert.equal(page.csp, true);
    assert.deepEqual(deep, page);
    assert.deepEqual(unknown, page);

    const title = await desktop.execute('return document.title');
    await desktop.execute("history.pushState(null, '', '/journal/2026/some-entry'); window.__beforeReload = true");
    const key = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$', 'windowfocus', '--sync', 'key', 'ctrl+r'], {
      env: desktop.env,
      encoding: 'utf8',
    });
    assert.equal(key.status, 0, key.stderr);
    await desktop.waitFor(
      async () => await desktop.execute('return window.__beforeReload === undefined && document.readyState === "complete"'),
      'the reload',
    );
    // The reload asked for the deep address itself and got the page back.
    assert.equal(await desktop.execute("return performance.getEntriesByType('navigation')[0].name"),
      'velliq://app/journal/2026/some-entry');
    assert.equal(await desktop.execute('return document.title'), title);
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
      ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, /only http, https and mailto/],
      ['plugin:opener|open_url', { url: 'tel:+441234567' }, /only http, https and mailto/],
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

    // A long statement on one database holds up neither the host nor another database.
    const order = await desktop.executeAsync(`const done = arguments[0];
      const host = window.__VELLIQ_HOST__, finished = [];
      host.invoke('plugin:sql|load', { db: 'sqlite:slow.db' }).then(() => {
        const slow = host.invoke('plugin:sql|select', { db: 'sqlite:slow.db', query:
          'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000) SELECT count(*) AS c FROM n' })
          .then(() => finished.push('slow'));
        const quick = host.invoke('plugin:sql|select', { db: 'sqlite:e2e.db', query: 'SELECT 1 AS one' })
          .then(() => finished.push('other database'));
        const keychain = host.invoke('keychain_get', { account: 'nobody' }).then(() => finished.push('keychain'));
        Promise.all([slow, quick, keychain]).then(() => done(finished), (e) => done(String(e)));
      });`);
    assert.equal(order.at(-1), 'slow', JSON.stringify(order));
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

  test('links meant for a new window never open one, and web pages never replace the application', async () => {
    await desktop.open('/');
    await desktop.execute(`
      window.__clicks = [];
      document.addEventListener('click', (e) => {
        const a = e.target.closest('a');
        if (a) window.__clicks.push([a.id, e.defaultPrevented]);
      });
      document.addEventListener('click', (e) => e.preventDefault(), { once: false, capture: false });
      const links = [
        ['external', 'https://example.org/page', '_blank'],
        ['mail', 'mailto:someone@example.org', '_blank'],
        ['phone', 'tel:+441234567', '_blank'],
      ];
      for (const [id, href, target] of links) {
        const a = document.createElement('a');
        Object.assign(a, { id, href, target, textContent: id });
        a.style.display = 'block';
        document.body.prepend(a);
      }`);
    // The interface layer may change its own route meanwhile; what matters is that the document stays.
    const stillTheApplication = async () => {
      assert.equal(await desktop.execute('return window.__sameDocument === true'), true);
      assert.ok((await desktop.currentUrl()).startsWith('velliq://app/'));
    };
    await desktop.execute('window.__sameDocument = true');
    for (const id of ['external', 'mail', 'phone']) await desktop.click(`#${id}`);
    // The host's listener cancelled the web and mail clicks before the page's own listener ran; a
    // scheme the opener refuses is not intercepted (and the policy keeps it out of the window).
    assert.deepEqual(await desktop.execute('return window.__clicks'), [['external', true], ['mail', true], ['phone', false]]);
    await stillTheApplication();

    // window.open from a real click asks the host for a new window: none is made.
    await desktop.execute(`
      const b = document.createElement('button');
      b.id = 'opener'; b.textContent = 'open'; b.style.display = 'block';
      b.addEventListener('click', () => { window.__opened = window.open('https://example.org/legal'); });
      document.body.prepend(b);`);
    await desktop.click('#opener');
    assert.equal(await desktop.execute('return window.__opened'), null);
    assert.equal(visibleProgramWindows(desktop), 1);

    // A plain link to a web page goes to the browser; the window keeps the application.
    await desktop.execute(`
      const a = document.createElement('a');
      a.id = 'plain'; a.href = 'https://example.org/'; a.textContent = 'plain'; a.style.display = 'block';
      document.body.prepend(a);`);
    await desktop.click('#plain');
    await new Promise((r) => setTimeout(r, 300));
    await stillTheApplication();
    assert.equal(await desktop.execute('return typeof window.__VELLIQ_HOST__'), 'object');
    await desktop.open('/');
  });

  test('the window: title, inner size, minimum size and a 32×32 icon', () => {
    const id = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$'], { env: desktop.env, encoding: 'utf8' })
      .stdout.trim();
    const info = spawnSync('xwininfo', ['-id', id], { env: desktop.env, encoding: 'utf8' }).stdout;
    assert.match(info, /Width: 1100\b/);
    assert.match(info, /Height: 760\b/);
    const props = spawnSync('xprop', ['-id', id, 'WM_NORMAL_HINTS', '_NET_WM_ICON', 'WM_WINDOW_ROLE'], {
      env: desktop.env,
      encoding: 'utf8',
    }).stdout;
    assert.match(props, /program specified minimum size: 720 by 480/);
    assert.match(props, /Icon \(32 x 32\)/);
    assert.match(props, /WM_WINDOW_ROLE\(STRING\) = "main"/);
  });

  test('a second launch hands over and exits; one program remains, its window focused', async () => {
    const before = desktop.programPids();
    assert.equal(before.length, 1);
    // Move the input focus away from the window first.
    spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Velliq$', 'windowfocus', '--sync'], { env: desktop.env });
    const root = spawnSync('xdotool', ['search', '--maxdepth', '0', '--name', ''], { env: desktop.env, encoding: 'utf8' });
    spawnSync('xdotool', ['windowfocus', root.stdout.trim().split('\n')[0] || '0'], { env: desktop.env });
    assert.notEqual(focusedWindowName(desktop), 'Velliq');

    const second = await desktop.launchAgain(['--some-argument', 'ignored']);
    assert.equal(second.code, 0, second.output);
    assert.deepEqual(desktop.programPids(), before);
    await desktop.waitFor(() => focusedWindowName(desktop) === 'Velliq', 'the window to take the focus');
    assert.equal(visibleProgramWindows(desktop), 1);
  });
});

test('without a display the program says why and exits with status 101', () => {
  const run = spawnSync(programPath, [], {
    env: { PATH: process.env.PATH, HOME: fs.mkdtempSync(path.join(os.tmpdir(), 'velliq-nodisplay-')) },
    encoding: 'utf8',
    timeout: 20000,
  });
  assert.equal(run.status, 101);
  assert.match(run.stderr, /^error while running Velliq desktop: cannot open the display/m);
});
