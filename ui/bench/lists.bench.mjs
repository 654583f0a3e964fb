// Entry lists at 10,000 entries (≈ 2 KB each, 300 tags) in Debian's Chromium,
// on a test-mode build of the interface layer: first list page after opening
// the journal, a scroll through the whole journal (frames over 50 ms), the
// tag tree shown after a tag change, and trashing 500 entries the way the
// multi-selection does. BENCH_ENTRIES overrides the count. Prints figures (ms).
import { launchBrowser, serveUi } from '../tests/browser/harness.mjs';
import { buildTestModeUi } from '../tests/browser/shellTestBuild.mjs';

const count = Number(process.env.BENCH_ENTRIES ?? 10_000);
const build = await buildTestModeUi();
const server = await serveUi({ dir: build.dir });
const browser = await launchBrowser({ viewport: { width: 1280, height: 800 } });
try {
  const page = await browser.context.newPage();
  await page.goto(server.url + '/welcome');
  await page.waitForFunction(() => window.__velliqTest !== undefined);
  await page.evaluate(() => {
    window.__velliqTest.setSession('bench');
    window.__velliqTest.setMasterKey(true);
  });
  await page.waitForFunction(() => window.__velliqTest.state().isDbReady === true, null, { timeout: 60_000 });
  await page.evaluate(() => window.__velliqTest.navigate('/pinned'));

  const seeded = await page.evaluate(async (n) => {
    const t = window.__velliqTest;
    const repo = await t.repository();
    const db = await t.database();
    const key = t.heldKey();
    const started = performance.now();
    const filler = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. '.repeat(34);
    await db.execAsync('BEGIN');
    for (let i = 0; i < n; i++) {
      const date = new Date(Date.UTC(2026, 0, 1) - i * 3_600_000 * 7).toISOString();
      const row = await repo.createEntry(date, 'journal', key);
      await repo.updateEntryContent(row.id, `# Entry ${i}\n${filler}\n#topic${i % 300}/sub${i % 7}`, key);
    }
    await db.execAsync('COMMIT');
    return performance.now() - started;
  }, count);
  console.log(`seeded ${count} entries in ${(seeded / 1000).toFixed(1)} s`);

  // The tree under Notes, built from nothing: the tag index of every entry
  // is written first (their index is stale after seeding), then read, built and drawn.
  await page.evaluate(() => window.__velliqTest.navigate('/notes'));
  await page.locator('.velliq-sidebar-item', { hasText: 'Notes' }).click();
  const tagTree = await page.evaluate(async () => {
    const started = performance.now();
    window.__velliqTest.bump();
    await new Promise((resolve) => {
      const check = () => (document.querySelector('.velliq-tag-label') ? resolve() : requestAnimationFrame(check));
      requestAnimationFrame(check);
    });
    return performance.now() - started;
  });

  const firstPages = [];
  for (let run = 0; run < 5; run++) {
    await page.evaluate(() => window.__velliqTest.navigate('/pinned'));
    await page.waitForTimeout(200);
    firstPages.push(
      await page.evaluate(async () => {
        const started = performance.now();
        window.__velliqTest.navigate('/journal');
        await new Promise((resolve) => {
          const check = () => (document.querySelector('.velliq-list-pane .velliq-entry-row') ? resolve() : requestAnimationFrame(check));
          requestAnimationFrame(check);
        });
        return performance.now() - started;
      }),
    );
  }

  const scroll = await page.evaluate(async () => {
    const body = document.querySelector('.velliq-list-pane .velliq-list-body');
    const frames = [];
    let last = performance.now();
    const started = last;
    await new Promise((resolve) => {
      const step = (now) => {
        frames.push(now - last);
        last = now;
        body.scrollTop += 1200;
        const atEnd = body.scrollTop + body.clientHeight >= body.scrollHeight - 2 && !document.querySelector('.velliq-list-more');
        if (atEnd || now - started > 240_000) resolve();
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    });
    return {
      frames: frames.length,
      slow: frames.filter((f) => f > 50).length,
      worst: Math.max(...frames),
      seconds: (performance.now() - started) / 1000,
    };
  });

  const bulkTrash = await page.evaluate(async () => {
    const t = window.__velliqTest;
    const repo = await t.repository();
    const ids = (await repo.getEntries(500, 0, 'journal')).map((r) => r.id);
    const started = performance.now();
    await Promise.allSettled(ids.map((id) => repo.softDeleteEntry(id)));
    t.bump();
    return performance.now() - started;
  });

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`Chromium, ${count} entries:`);
  console.log(
    `  first list page on open   median ${median(firstPages).toFixed(0)} ms  (${firstPages.map((x) => x.toFixed(0)).join(', ')})`,
  );
  console.log(
    `  scroll through journal    ${scroll.frames} frames in ${scroll.seconds.toFixed(1)} s, ${scroll.slow} over 50 ms, worst ${scroll.worst.toFixed(0)} ms`,
  );
  console.log(`  tag tree from stale index ${tagTree.toFixed(0)} ms  (indexes every entry, then reads, builds and draws the tree)`);
  console.log(`  bulk trash of 500         ${bulkTrash.toFixed(0)} ms`);
  (await import('./benchResults.mjs')).recordBenchFigures('lists', { firstListPageMs: median(firstPages), bulkTrashMs: bulkTrash });
} finally {
  await browser.close();
  await server.close();
  await build.remove();
}
