// The shipped build in real Chromium: the brand head (title, icons, manifest,
// theme colours, style elements) and the bundled fonts, with every request
// staying on the page's own origin.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, serveUi, uiDist } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await serveUi();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('page set-up', () => {
  it('writes the brand head once, with assets that all load', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    const head = await page.evaluate(() => ({
      title: document.title,
      icons: [...document.querySelectorAll('link[rel="icon"], link[rel="apple-touch-icon"]')].map((l) => [
        l.rel,
        l.getAttribute('sizes'),
        l.getAttribute('href'),
      ]),
      manifest: document.querySelector('link[rel="manifest"]')?.getAttribute('href'),
      themeColours: [...document.querySelectorAll('meta[name="theme-color"]')].map((m) => [m.content, m.media]),
      description: document.querySelector('meta[name="description"]')?.content,
      styles: ['velliq-no-select', 'velliq-brand-head'].map((id) => document.querySelectorAll(`#${id}`).length),
      fontLinks: document.querySelectorAll('#velliq-fonts').length,
      bg: getComputedStyle(document.documentElement).getPropertyValue('--velliq-bg').trim(),
      accent: getComputedStyle(document.documentElement).getPropertyValue('--velliq-accent').trim(),
      bodyBackground: getComputedStyle(document.body).backgroundColor,
    }));
    assert.equal(head.title, 'Velliq - private journal & notes');
    assert.deepEqual(head.icons, [
      ['icon', null, '/brand-assets/velliq-icon.svg'],
      ['icon', '32x32', '/brand-assets/favicons/favicon-32.png'],
      ['icon', '16x16', '/brand-assets/favicons/favicon-16.png'],
      ['apple-touch-icon', '180x180', '/brand-assets/favicons/apple-touch-icon-180.png'],
    ]);
    assert.equal(head.manifest, '/brand-assets/site.webmanifest');
    assert.deepEqual(head.themeColours, [
      ['#F4EAD9', '(prefers-color-scheme: light)'],
      ['#1A130C', '(prefers-color-scheme: dark)'],
    ]);
    assert.equal(head.description, 'Velliq is a zero-knowledge journal & notes app. End-to-end encrypted, offline-first, cross-platform.');
    assert.deepEqual(head.styles, [1, 1]);
    assert.equal(head.fontLinks, 1);
    assert.equal(head.bg.toLowerCase(), '#f4ead9');
    assert.equal(head.accent.toLowerCase(), '#d97742');
    assert.equal(head.bodyBackground, 'rgb(244, 234, 217)');

    // Every referenced brand asset exists with the right type; the manifest's icons too.
    const manifest = await (await fetch(server.url + head.manifest)).json();
    const assets = [...head.icons.map(([, , href]) => href), ...manifest.icons.map((i) => i.src)];
    for (const href of assets) {
      const res = await fetch(server.url + href);
      assert.equal(res.status, 200, href);
      assert.match(res.headers.get('content-type'), /^image\//, href);
    }
    await page.close();
  });

  it('text is drawn in the bundled product and mono fonts, and no request leaves the origin', async () => {
    const page = await browser.context.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(server.url + '/legal/terms');
    await page.getByRole('heading', { name: 'Terms' }).waitFor();
    await page.evaluate(() => {
      const code = document.createElement('code');
      code.textContent = 'const sealed = true;';
      document.body.appendChild(code);
    });
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      await Promise.all([document.fonts.load('400 16px Lexend'), document.fonts.load("400 16px 'JetBrains Mono'")]);
      return {
        link: document.getElementById('velliq-fonts').href,
        loaded: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family.replace(/"/g, '')} ${f.weight}`),
        headingFamily: getComputedStyle(document.querySelector('h1')).fontFamily,
      };
    });
    assert.ok(fonts.link.startsWith(server.url + '/assets/'), fonts.link);
    assert.ok(fonts.loaded.includes('Lexend 400'), fonts.loaded.join(', '));
    assert.ok(fonts.loaded.includes('JetBrains Mono 400'), fonts.loaded.join(', '));
    assert.match(fonts.headingFamily, /Lexend/);

    const foreign = requests.filter((url) => !url.startsWith(server.url + '/') && !url.startsWith('data:') && !url.startsWith('blob:'));
    assert.deepEqual(foreign, []);
    assert.ok(
      requests.some((url) => /\/assets\/lexend-latin-400-normal-[^/]+\.woff2$/.test(url)),
      'the Lexend face came from the build',
    );
    await page.close();
  });

  it('a right click keeps the browser menu in a browser (only the desktop program suppresses it)', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
      document.querySelector('h1').dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, false);
    await page.close();
  });

  it('the shipped build carries no test hook', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    assert.equal(await page.evaluate(() => typeof window.__velliqTest), 'undefined');
    const scripts = fs.readdirSync(path.join(uiDist, 'assets')).filter((f) => f.endsWith('.js'));
    assert.deepEqual(
      scripts.filter((f) => fs.readFileSync(path.join(uiDist, 'assets', f), 'utf8').includes('__velliqTest')),
      [],
    );
    await page.close();
  });
});

describe('scroll indicator', () => {
  const THUMB_SHOWN = /0\.26/; // the light theme's thumb colour, rgba(42, 31, 20, 0.26)

  /** Three scrollers over the landing page: outer holding a nested inner, and a sibling holding 1,500 rows. */
  async function openWithScrollers() {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    await page.evaluate(() => {
      document.body.classList.add('velliq-app-chrome');
      // The page itself taller than the window, so the viewport scrolls too.
      document.body.style.minHeight = '300vh';
      const fixture = document.createElement('div');
      fixture.style.cssText = 'position:fixed;top:0;left:0;display:flex;gap:8px;z-index:10;background:var(--velliq-bg)';
      const scroller = (id, parent, rows) => {
        const el = document.createElement('div');
        el.id = id;
        el.style.cssText = 'overflow:auto;height:150px;width:180px;border:1px solid var(--velliq-border)';
        for (let i = 0; i < rows; i++) el.appendChild(document.createElement('div')).textContent = `${id} row ${i}`;
        parent.appendChild(el);
        return el;
      };
      const outer = scroller('outer', fixture, 10);
      scroller('inner', outer, 30);
      scroller('sibling', fixture, 1500);
      document.body.appendChild(fixture);
    });
    return page;
  }

  const thumbs = (page) =>
    page.evaluate(() =>
      Object.fromEntries(['outer', 'inner', 'sibling'].map((id) => [id, getComputedStyle(document.getElementById(id)).scrollbarColor])),
    );
  const shown = (colours) =>
    Object.entries(colours)
      .filter(([, colour]) => THUMB_SHOWN.test(colour))
      .map(([id]) => id);
  const scrollBy = (page, id, y) =>
    page.evaluate(
      ([id, y]) =>
        new Promise((resolve) => {
          const el = id ? document.getElementById(id) : window;
          (id ? el : document).addEventListener('scroll', resolve, { once: true });
          el.scrollBy(0, y);
        }),
      [id, y],
    );

  it('shows the thumb of the container being scrolled while it scrolls, each fading on its own time', async () => {
    const page = await openWithScrollers();
    assert.deepEqual(shown(await thumbs(page)), []);

    await scrollBy(page, 'inner', 40);
    assert.deepEqual(shown(await thumbs(page)), ['inner'], 'a nested scroller: not its parent');
    await page.waitForTimeout(500);
    await scrollBy(page, 'sibling', 40);
    assert.deepEqual(shown(await thumbs(page)), ['inner', 'sibling'], 'a second container while the first still shows');
    await page.waitForTimeout(600);
    assert.deepEqual(shown(await thumbs(page)), ['sibling'], 'the first fades 900 ms after its own last scroll');
    await page.waitForTimeout(500);
    assert.deepEqual(shown(await thumbs(page)), []);

    await scrollBy(page, 'outer', 40);
    assert.deepEqual(shown(await thumbs(page)), ['outer']);
    await page.waitForTimeout(1000);

    // The window's own scrolling shows no container's thumb.
    await scrollBy(page, null, 200);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('velliq-scrolling')), true);
    assert.deepEqual(shown(await thumbs(page)), []);

    // A wheel at a scroller's end moves nothing, yet shows that scroller's thumb.
    await page.evaluate(() => document.getElementById('outer').scrollTo(0, 0));
    await page.waitForTimeout(1000);
    const box = await page.locator('#outer').boundingBox();
    await page.mouse.move(box.x + 170, box.y + 145);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => document.getElementById('outer').classList.contains('velliq-scrolling'));
    assert.equal(await page.evaluate(() => document.getElementById('outer').scrollTop), 0);
    await page.close();
  });

  it('marking a scroller restyles that scroller, not the document', async () => {
    const page = await openWithScrollers();
    const elements = await page.evaluate(() => document.querySelectorAll('*').length);
    const session = await page.context().newCDPSession(page);
    const events = [];
    session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
    await session.send('Tracing.start', { traceConfig: { includedCategories: ['devtools.timeline'] }, transferMode: 'ReportEvents' });
    // The scroll marks the element; 900 ms later the mark goes: both are restyles.
    await scrollBy(page, 'inner', 40);
    await page.waitForFunction(() => !document.getElementById('inner').classList.contains('velliq-scrolling'));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
    await session.send('Tracing.end');
    await done;
    const restyled = events
      .filter((e) => e.name === 'UpdateLayoutTree' && e.ph === 'X')
      .reduce((n, e) => n + (e.args?.elementCount ?? 0), 0);
    // Each of the two restyles reaches the scroller and its children (the thumb's
    // colour is inherited); the class on the body restyled the whole page each time.
    const near = 2 * (1 + (await page.evaluate(() => document.getElementById('inner').childElementCount)));
    assert.ok(elements > 1500, `${elements} elements in the page`);
    assert.ok(restyled <= near + 10, `${restyled} elements restyled by marking and clearing one scroller`);
    await page.close();
  });
});
