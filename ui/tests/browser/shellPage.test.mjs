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
