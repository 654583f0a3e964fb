// The workspace frame in real Chromium on a test-mode build (its hook holds a
// session and a key, so the workspace opens the real in-browser database):
// both presentations, pane sizing and its stored form, the address rules,
// themes, fonts, preferences and their app_settings hydration, and the
// context menu's placement.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveUi } from './harness.mjs';
import { buildTestModeUi } from './shellTestBuild.mjs';

let build;
let server;
let browser;

before(async () => {
  build = await buildTestModeUi();
  server = await serveUi({ dir: build.dir });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await build?.remove();
});

const WIDE = { width: 1280, height: 800 };

/**
 * Signs the hook in with a key, then goes to the address inside the page and
 * waits for the workspace. (The hook's session lives in the page, so after a
 * reload the gate has first sent the signed-out page away; the stored sizes,
 * preferences and database are what a reload must keep.)
 */
async function unlockAt(page, path) {
  await page.waitForFunction(() => window.__velliqTest !== undefined && document.getElementById('root').childElementCount > 0);
  await page.evaluate((to) => {
    window.__velliqTest.setSession('user-1');
    window.__velliqTest.setMasterKey(true);
    window.__velliqTest.navigate(to);
  }, path);
  try {
    await page.waitForSelector('[data-pane="entry"], [role="tablist"], .velliq-settings', { timeout: 60000 });
  } catch (error) {
    const { isDbReady, dbError } = await page.evaluate(() => window.__velliqTest.state());
    throw new Error(`the workspace did not appear at ${path} (database ready: ${isDbReady}, error: ${dbError})`, { cause: error });
  }
}

/** A fresh tab at the address with the given storage, unlocked; every test leaves storage empty for the next. */
async function openWorkspace(path, { viewport = WIDE, storage = {} } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  await page.goto(server.url + '/download');
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await page.goto(server.url + '/');
  await unlockAt(page, path);
  return page;
}

/** Reloads the page and comes back to the same address. */
async function reload(page) {
  const at = await address(page);
  await page.reload();
  await unlockAt(page, at);
}

/** A pane's drawn width, or null when the pane is hidden. */
const paneWidth = (page, pane) =>
  page.evaluate((p) => {
    const element = document.querySelector(`[data-pane="${p}"]`);
    return element ? Math.round(element.getBoundingClientRect().width) : null;
  }, pane);
const panes = async (page) => ({ navigation: await paneWidth(page, 'navigation'), list: await paneWidth(page, 'list') });
const address = (page) => page.evaluate(() => location.pathname + location.search);
const rootVar = (page, name) => page.evaluate((n) => getComputedStyle(document.body).getPropertyValue(n).trim().toUpperCase(), name);

/** Presses on a divider's centre and moves the pointer by dx. */
async function drag(page, label, dx) {
  const box = await page.getByRole('separator', { name: label }).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y);
  await page.mouse.move(x + dx, y);
  await page.mouse.up();
}

describe('presentations', () => {
  it('767 px shows the tab bar, 768 px the three panes, on the same address', async () => {
    const page = await openWorkspace('/notes?tag=work%2Fdeep&id=abc', { viewport: { width: 767, height: 700 } });
    try {
      const tabs = page.getByRole('tablist', { name: 'Sections' });
      await tabs.waitFor();
      assert.deepEqual(await tabs.getByRole('tab').allInnerTexts(), ['Journal', 'Notes', 'Pinned', 'Others']);
      assert.equal(await page.locator('[data-pane]').count(), 0);

      await page.setViewportSize({ width: 768, height: 700 });
      await page.locator('[data-pane="entry"]').waitFor();
      assert.equal(await tabs.count(), 0);
      assert.deepEqual(await panes(page), { navigation: 220, list: 300 });
      assert.equal(await page.locator('[data-slot="entry-pane"]').getAttribute('data-entry-id'), 'abc');
      // The list is headed by the selected tag's last segment.
      assert.match(await page.locator('.velliq-list-title').innerText(), /^deep/);
      assert.equal(await address(page), '/notes?tag=work%2Fdeep&id=abc');
    } finally {
      await page.close();
    }
  });
});

describe('entry pane', () => {
  it("with nothing selected shows its hint, and the editor's code waits for the first sign of use", async () => {
    const editorCode = [];
    const watch = (request) => request.url().includes('/assets/EntryPane-') && editorCode.push(request.url());
    browser.context.on('request', watch);
    const page = await openWorkspace('/notes');
    try {
      const hint = page.locator('[data-testid="entry-pane"][data-state="empty"] h2');
      await hint.waitFor();
      assert.equal(await hint.innerText(), 'Select a note');
      // Past the moment the code would load on its own when no list shows.
      await page.waitForTimeout(2500);
      assert.deepEqual(editorCode, [], 'nothing fetched while nobody uses the window');
      const fetched = page.waitForResponse((response) => response.url().includes('/assets/EntryPane-'));
      await page.mouse.move(600, 400);
      await fetched;
      // The loaded pane draws its own section with the same hint.
      const loadedHint = page.locator('section[data-testid="entry-pane"][data-state="empty"] h2');
      await loadedHint.waitFor();
      assert.equal(await loadedHint.innerText(), 'Select a note');
    } finally {
      browser.context.off('request', watch);
      await page.close();
    }
  });
});

describe('pane sizing', () => {
  // Each case starts from the default 220 / 300 and runs its gestures in order.
  const cases = [
    {
      name: 'left divider to 139 hides the navigation',
      run: (p) => drag(p, 'Resize sidebar', -81),
      expected: { navigation: null, list: 300 },
    },
    { name: 'left divider to 150 sets 180', run: (p) => drag(p, 'Resize sidebar', -70), expected: { navigation: 180, list: 300 } },
    {
      name: 'list divider below 200 with the navigation shown sets 240',
      run: (p) => drag(p, 'Resize list', -150),
      expected: { navigation: 220, list: 240 },
    },
    {
      name: 'with the navigation hidden, the list divider below 200 hides the list',
      run: async (p) => {
        await p.getByRole('separator', { name: 'Resize sidebar' }).dblclick();
        await drag(p, 'Resize list', -150);
      },
      expected: { navigation: null, list: null },
    },
    {
      name: 'double click on the list divider hides both; one restore brings the list back',
      run: async (p) => {
        await p.getByRole('separator', { name: 'Resize list' }).dblclick();
        assert.deepEqual(await panes(p), { navigation: null, list: null });
        await p.getByRole('button', { name: 'Restore hidden pane' }).click();
      },
      expected: { navigation: null, list: 300 },
    },
    {
      name: 'a second restore brings the navigation and the button goes',
      run: async (p) => {
        await p.getByRole('separator', { name: 'Resize list' }).dblclick();
        await p.getByRole('button', { name: 'Restore hidden pane' }).click();
        await p.getByRole('button', { name: 'Restore hidden pane' }).click();
        assert.equal(await p.getByRole('button', { name: 'Restore hidden pane' }).count(), 0);
      },
      expected: { navigation: 220, list: 300 },
    },
    {
      name: 'widening stops at the maxima',
      run: async (p) => (await drag(p, 'Resize sidebar', 300), drag(p, 'Resize list', 400)),
      expected: { navigation: 320, list: 480 },
    },
  ];
  for (const { name, run, expected } of cases) {
    it(`${name}, and a reload keeps it`, async () => {
      const page = await openWorkspace('/journal');
      try {
        await run(page);
        assert.deepEqual(await panes(page), expected);
        await page.waitForTimeout(700); // the sizes are written 500 ms after the last change
        await reload(page);
        assert.deepEqual(await panes(page), expected);
      } finally {
        await page.close();
      }
    });
  }

  const stored = [
    [
      'out-of-range widths, list hidden without the navigation',
      '{"left": 9999, "middle": 10, "leftCollapsed": false, "middleCollapsed": true}',
      { navigation: 320, list: 240 },
    ],
    ['both hidden', '{"left": 200, "middle": 260, "leftCollapsed": true, "middleCollapsed": true}', { navigation: null, list: null }],
    ['unreadable', '{"left": 2', { navigation: 220, list: 300 }],
  ];
  for (const [name, text, expected] of stored) {
    it(`stored entry: ${name}`, async () => {
      const page = await openWorkspace('/journal', { storage: { velliq_pane_widths: text } });
      try {
        assert.deepEqual(await panes(page), expected);
      } finally {
        await page.close();
      }
    });
  }
});

describe('address rules', () => {
  it('navigation and settings actions move the address as the location rules say', async () => {
    const page = await openWorkspace('/notes?tag=work%2Fdeep&id=abc');
    try {
      await page.getByRole('button', { name: 'Pinned' }).click();
      assert.equal(await address(page), '/pinned');
      await page.getByRole('button', { name: 'Open settings' }).click();
      assert.equal(await address(page), '/settings');
      await page.getByRole('button', { name: 'Close settings' }).click();
      assert.equal(await address(page), '/journal');
      await page.evaluate(() => window.__velliqTest.navigate('/others'));
      await page.waitForFunction(() => location.pathname === '/notes');
      assert.equal(await address(page), '/notes');
    } finally {
      await page.close();
    }
  });

  for (const viewport of [WIDE, { width: 600, height: 800 }]) {
    it(`with the journal turned off, /journal goes to /notes at ${viewport.width} px`, async () => {
      const page = await openWorkspace('/journal?id=a', { viewport, storage: { '@velliq/featureJournalEnabled': 'false' } });
      try {
        await page.waitForFunction(() => location.pathname === '/notes');
        const names = viewport === WIDE ? page.locator('nav .velliq-sidebar-item') : page.getByRole('tab');
        assert.equal(await names.filter({ hasText: 'Journal' }).count(), 0);
      } finally {
        await page.close();
      }
    });
  }
});

// The root colour roles of every theme, as the theme table gives them.
const THEME_COLOURS = {
  paper: ['light', '#F4EAD9', '#FFFBF1', '#2A1F14', '#D97742', '#F0E2DB'],
  honey: ['light', '#F8ECC8', '#FFFAEA', '#2A2014', '#B26A28', '#F0E5DB'],
  sage: ['light', '#E8E6D4', '#F6F5E8', '#26302A', '#8A5A7A', '#EBE0E7'],
  mist: ['light', '#E6E7E4', '#F5F6F3', '#1F2528', '#4A7AA3', '#DCE6EF'],
  cocoa: ['dark', '#1A130C', '#2A1F14', '#F4EAD9', '#F6C95A', '#453B21'],
  ink: ['dark', '#14120F', '#1F1D1A', '#F3ECE4', '#E48450', '#452E21'],
  forest: ['dark', '#0F1714', '#1A221C', '#E8EEE8', '#8FBE8F', '#254125'],
  midnight: ['dark', '#0E1320', '#1A2030', '#E6EAF2', '#7DB4D6', '#213745'],
};

describe('themes, fonts and preferences', () => {
  it('each theme chosen in the picker paints its colours and survives a reload', async () => {
    const page = await openWorkspace('/settings');
    try {
      for (const [id, [mode, bg, surface, text, accent, accentLight]] of Object.entries(THEME_COLOURS)) {
        await page.getByRole('radio', { name: mode === 'light' ? 'Light mode' : 'Dark mode' }).click();
        await page.getByRole('button', { name: /^Theme/ }).click();
        await page.getByRole('button', { name: `${id[0].toUpperCase()}${id.slice(1)} theme` }).click();
        await page.getByRole('button', { name: 'Close theme picker' }).click();
        await reload(page);
        const painted = [];
        for (const name of ['--velliq-bg', '--velliq-surface', '--velliq-text', '--velliq-accent', '--velliq-accent-light'])
          painted.push(await rootVar(page, name));
        assert.deepEqual(painted, [bg, surface, text, accent, accentLight], id);
        assert.equal(await page.evaluate(() => document.body.dataset.velliqTheme), mode, id);
        // Settings' code is loaded when it is first shown: the locator waits for its rows.
        const background = await page
          .locator('.velliq-row-group')
          .first()
          .evaluate((group) => getComputedStyle(group).backgroundColor);
        const [r, g, b] = [1, 3, 5].map((i) => parseInt(surface.slice(i, i + 2), 16));
        assert.equal(background, `rgb(${r}, ${g}, ${b})`, `${id}: panes draw with the surface colour`);
      }
    } finally {
      await page.close();
    }
  });

  it('fonts change the computed families and every preference persists across a reload', async () => {
    const page = await openWorkspace('/settings');
    try {
      const pick = async (row, option) => {
        await page.getByRole('button', { name: new RegExp(`^${row}`) }).click();
        await page.getByRole('button', { name: option }).click();
      };
      await pick('Product font', 'Inter');
      await pick('Editor font', 'Poppins');
      await pick('Monospace font', 'Fira Code');
      await page.getByRole('radio', { name: 'Sort by Name' }).click();
      await page.getByRole('radio', { name: 'A → Z' }).click();
      await page.getByRole('radio', { name: 'Date format: ISO' }).click();
      await page.getByRole('radio', { name: 'Tags Custom' }).click();
      await page.getByRole('button', { name: /^Default view mode/ }).click();
      await page.getByRole('switch', { name: 'Toggle line numbers' }).click();
      await page.getByRole('button', { name: /^Max width/ }).click();
      await page.getByRole('switch', { name: 'Toggle text wrap' }).click();
      await page.getByRole('button', { name: 'Increase editor font size' }).click();

      const expected = {
        productFontId: 'inter',
        editorFontId: 'poppins',
        monoFontId: 'fira',
        notesSortKey: 'name',
        notesSortDir: 'asc',
        dateTimeFormat: 'iso',
        tagsSortMode: 'custom',
        editorViewMode: 'raw',
        showLineNumbers: true,
        editorMaxWidth: 'full',
        editorTextWrap: false,
        editorFontSize: 18,
      };
      const chosen = async () => {
        const state = await page.evaluate(() => window.__velliqTest.state());
        return Object.fromEntries(Object.keys(expected).map((k) => [k, state[k]]));
      };
      assert.deepEqual(await chosen(), expected);
      await reload(page);
      assert.deepEqual(await chosen(), expected);
      // The mono sample is part of Settings, whose code is loaded when it is first shown.
      await page.locator('.velliq-mono').first().waitFor();
      const families = await page.evaluate(() => ({
        body: getComputedStyle(document.body).fontFamily,
        mono: getComputedStyle(document.querySelector('.velliq-mono')).fontFamily,
        editor: getComputedStyle(document.documentElement).getPropertyValue('--velliq-font-editor').trim(),
        size: getComputedStyle(document.documentElement).getPropertyValue('--velliq-editor-size').trim(),
      }));
      assert.match(families.body, /^Inter,/);
      assert.match(families.mono, /^"Fira Code",/);
      assert.deepEqual([families.editor, families.size], ['Poppins', '18px']);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#velliq-fonts').length), 1);

      // Each change was also written as a dirty app_settings row for the sync engine.
      const rows = await page.evaluate(() => window.__velliqTest.readSettingRows());
      for (const [key, value] of Object.entries(expected)) {
        assert.deepEqual(
          rows.find((r) => r.key === key),
          { key, value: String(value), sync_status: 'dirty' },
        );
      }
    } finally {
      await page.close();
    }
  });

  it('a preference written as an app_settings row before start is applied on start', async () => {
    const page = await openWorkspace('/settings', { storage: { 'velliq.dateTimeFormat': 'verbose-24h' } });
    try {
      await page.evaluate(() => window.__velliqTest.writeSettingRow('dateTimeFormat', 'eu-slash-24h'));
      await page.evaluate(() => window.__velliqTest.writeSettingRow('editorFontSize', '99'));
      await reload(page);
      await page.waitForFunction(() => window.__velliqTest.state().dateTimeFormat === 'eu-slash-24h');
      assert.equal(await page.getByRole('radio', { name: 'Date format: EU slash · 24-hour' }).getAttribute('aria-checked'), 'true');
      assert.equal((await page.evaluate(() => window.__velliqTest.state())).editorFontSize, 22);
      assert.equal(await page.evaluate(() => localStorage.getItem('velliq.dateTimeFormat')), 'eu-slash-24h');
    } finally {
      await page.close();
    }
  });
});

describe('context menu', () => {
  it('opened 50 px from the bottom right corner it sits above the pointer, 8 px from the right edge', async () => {
    const page = await openWorkspace('/journal');
    try {
      const box = await page.evaluate(() => window.__velliqTest.openContextMenu(1230, 750));
      assert.equal(Math.round(box.right), 1280 - 8);
      assert.equal(Math.round(box.bottom), 750);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.querySelector('[role="menu"]') === null);
    } finally {
      await page.close();
    }
  });
});
