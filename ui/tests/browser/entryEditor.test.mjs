// The Markdown editor in real Chromium, one row per behaviour: live preview
// hides Markdown marks off the active lines, the typing aids (lists, pairs,
// fences, the slash menu), task boxes, tag chips, highlights, the find panel
// and modifier-clicks on links; raw mode has none of the aids.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cursorAt, docText, openNote, openSignedInTab, placeCursor, renderedLines, startEntryBrowser } from './entryPage.mjs';

let env;
let page;
before(async () => {
  env = await startEntryBrowser();
  page = await openSignedInTab(env);
});
after(async () => {
  await env?.stop();
});

const typeKeys = async (text) => page.keyboard.type(text);
const press = async (...keys) => {
  for (const key of keys) await page.keyboard.press(key);
};
const slashLabels = () =>
  page.evaluate(() => [...document.querySelectorAll('[aria-label="Insert block"] [role=option]')].map((o) => o.textContent.trim()));

/** Each row: the starting text, where the cursor goes, what is done, and the document (and cursor) that must result. */
const TYPING_ROWS = [
  { name: 'Enter continues a numbered item with the next number', text: '3. buy milk', keys: ['Enter'], doc: '3. buy milk\n4. ' },
  { name: 'Enter continues a task item with an unchecked box', text: '- [x] done', keys: ['Enter'], doc: '- [x] done\n- [ ] ' },
  { name: 'Enter on an empty item ends the list', text: '- one\n- ', keys: ['Enter'], doc: '- one\n', cursor: 6 },
  { name: '"**" leaves the cursor between the pairs', text: 'a ', type: '**b', doc: 'a **b**' },
  { name: 'a typed closing mark steps over the one in front', text: 'x ', type: '**b**', doc: 'x **b**', cursor: 7 },
  {
    name: 'a selection is wrapped by "_" and stays selected',
    text: 'say word',
    select: [4, 8],
    type: '_',
    doc: 'say _word_',
    selection: [5, 9],
  },
  { name: 'an opening bracket adds its partner, the closing one steps over', text: '', type: '(a)', doc: '(a)', cursor: 3 },
  { name: 'a quote after a word character stays single', text: 'don', type: "'t", doc: "don't" },
  { name: 'three backticks close the fence with the cursor inside', text: 'intro\n', type: '```', doc: 'intro\n```\n\n```', cursor: 10 },
  { name: '"Insert Heading" through the slash menu', text: 'x\n', type: '/he', choose: 'Heading 1', doc: 'x\n# ' },
];

describe('editor behaviour in live preview', () => {
  for (const row of TYPING_ROWS) {
    it(row.name, async () => {
      await openNote(page, row.text);
      if (row.select) await placeCursor(page, ...row.select);
      else await placeCursor(page, -1);
      if (row.type) await typeKeys(row.type);
      if (row.keys) await press(...row.keys);
      if (row.choose) await page.getByRole('option', { name: row.choose }).click();
      assert.equal(await docText(page), row.doc);
      if (row.cursor !== undefined) assert.equal(await cursorAt(page), row.cursor);
      if (row.selection) {
        const range = await page.evaluate(() => {
          const s = document.querySelector('.velliq-editor .cm-content').cmTile.root.view.state.selection.main;
          return [s.from, s.to];
        });
        assert.deepEqual(range, row.selection);
      }
    });
  }

  it('hides a heading marker and link target off the cursor line and shows them on it', async () => {
    await openNote(page, '# Title\nsee [site](https://example.org) now\nlast');
    await placeCursor(page, -1);
    assert.deepEqual((await renderedLines(page)).slice(0, 2), ['Title', 'see site now']);
    await placeCursor(page, 3);
    assert.deepEqual((await renderedLines(page)).slice(0, 2), ['# Title', 'see site now']);
    await placeCursor(page, 3, 12);
    assert.deepEqual((await renderedLines(page)).slice(0, 2), ['# Title', 'see [site](https://example.org) now']);
  });

  it('in a long entry edited at the top, lines scrolled into view far below still have their marks hidden and their styles', async () => {
    const section = (n) => `## Section ${n}\n\nWords with **bold ${n}** and [a link](https://example.org/${n}).\n\n`;
    await openNote(page, Array.from({ length: 3000 }, (_, n) => section(n)).join(''));
    await placeCursor(page, 3);
    await typeKeys('x');
    await page.evaluate(() => {
      const view = document.querySelector('.velliq-editor .cm-content').cmTile.root.view;
      const at = view.state.doc.toString().indexOf('## Section 2500\n');
      view.dispatch({ effects: view.constructor.scrollIntoView(at, { y: 'start' }) });
    });
    await page.waitForFunction(() => [...document.querySelectorAll('.cm-line.cm-velliq-h2')].some((l) => l.textContent === 'Section 2500'));
    const far = await page.evaluate(() => {
      const line = [...document.querySelectorAll('.cm-line')].find((l) => l.textContent.startsWith('Words with bold 2500'));
      const bold = [...line.querySelectorAll('span')].find((s) => s.textContent === 'bold 2500');
      return { text: line.textContent, weight: bold && getComputedStyle(bold).fontWeight };
    });
    assert.deepEqual(far, { text: 'Words with bold 2500 and a link.', weight: '700' });
  });

  // The cursor keeps 96 px from the scroller's bottom edge, whether typing scrolled it or a click moved it.
  for (const move of ['Enter typed on the last line in view', 'a click on the last line in view']) {
    it(`${move} leaves the cursor a margin above the bottom edge`, async () => {
      await openNote(page, Array.from({ length: 200 }, (_, n) => `line ${n}`).join('\n'));
      await placeCursor(page, 0);
      const lastInView = await page.evaluate(() => {
        const view = document.querySelector('.velliq-editor .cm-content').cmTile.root.view;
        const bottom = view.scrollDOM.getBoundingClientRect().bottom;
        const line = [...document.querySelectorAll('.velliq-editor .cm-line')]
          .filter((l) => l.getBoundingClientRect().bottom <= bottom)
          .at(-1);
        const box = line.getBoundingClientRect();
        return { x: box.left + 20, y: box.top + box.height / 2, end: view.posAtDOM(line) + line.textContent.length };
      });
      if (move.startsWith('Enter')) {
        await placeCursor(page, lastInView.end);
        await press('Enter');
      } else {
        await page.mouse.click(lastInView.x, lastInView.y);
      }
      await page.waitForTimeout(100);
      const gap = await page.evaluate(() => {
        const view = document.querySelector('.velliq-editor .cm-content').cmTile.root.view;
        return view.scrollDOM.getBoundingClientRect().bottom - view.coordsAtPos(view.state.selection.main.head).bottom;
      });
      assert.ok(gap >= 90, `cursor ${gap} px above the bottom edge`);
    });
  }

  it('the slash menu filters by label, opens only at a line start, and inserts each block', async () => {
    await openNote(page, '');
    await placeCursor(page, -1);
    await typeKeys('/co');
    assert.deepEqual(await slashLabels(), ['Code Block']);
    await press('Backspace', 'Backspace');
    assert.equal((await slashLabels()).length, 8);
    await typeKeys('xyz');
    assert.deepEqual(await slashLabels(), []);
    await press('Backspace', 'Backspace', 'Backspace', 'Backspace');
    await typeKeys('a /co');
    assert.deepEqual(await slashLabels(), []);

    const inserted = {
      'Heading 1': '# ',
      'Heading 2': '## ',
      'Heading 3': '### ',
      'Bullet List': '- ',
      'Numbered List': '1. ',
      Blockquote: '> ',
      'Code Block': '```\n',
      'Horizontal Rule': '---\n',
    };
    for (const [label, prefix] of Object.entries(inserted)) {
      await openNote(page, 'top\n');
      await placeCursor(page, -1);
      await typeKeys('/');
      await page.getByRole('option', { name: label }).click();
      assert.equal(await docText(page), `top\n${prefix}`, label);
      assert.equal(await cursorAt(page), 4 + prefix.length, label);
      assert.deepEqual(await slashLabels(), [], label);
      assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('cm-content')), true, label);
    }
  });

  it('a click on a task box toggles it in the text; a box with nothing after it stays text', async () => {
    await openNote(page, '- [X] item\n- [ ]\nend');
    await placeCursor(page, -1);
    assert.equal(await page.locator('.velliq-task-box').count(), 1);
    assert.equal(await page.locator('.velliq-task-box').isChecked(), true);
    await page.locator('.velliq-task-box').click();
    assert.equal(await docText(page), '- [ ] item\n- [ ]\nend');
    await page.locator('.velliq-task-box').click();
    assert.equal(await docText(page), '- [x] item\n- [ ]\nend');
  });

  it('draws tags as chips outside code only, and "==" highlights with their marks hidden off the active line', async () => {
    await openNote(page, '#work and a#b and #home/x\n```\n#code\n```\nsay ==this== please\nend');
    await placeCursor(page, -1);
    const chips = await page.evaluate(() => [...document.querySelectorAll('.cm-velliq-tag')].map((c) => c.textContent));
    assert.deepEqual(chips, ['#work', '#home/x']);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.cm-velliq-highlight')].map((c) => c.textContent)), ['this']);
    assert.ok((await renderedLines(page)).includes('say this please'));
    await placeCursor(page, 40);
    assert.ok((await renderedLines(page)).includes('say ==this== please'));
  });

  it('Ctrl-click opens http, https and mailto links in a new window without opener, and refuses other schemes', async () => {
    const text = '[web](https://example.org/a) [mail](mailto:me@example.org) [bad](javascript:alert(1)) [file](file:///etc/passwd)\nend';
    await openNote(page, text);
    await placeCursor(page, -1);
    await page.evaluate(() => (window.__opened = []));
    for (const label of ['web', 'mail', 'bad', 'file']) {
      await page
        .locator('.cm-line', { hasText: 'web' })
        .getByText(label, { exact: true })
        .click({ modifiers: ['Control'] });
    }
    assert.deepEqual(await page.evaluate(() => window.__opened), [
      ['https://example.org/a', '_blank', 'noopener,noreferrer'],
      ['mailto:me@example.org', '_blank', 'noopener,noreferrer'],
    ]);
    // A plain click only moves the cursor.
    await page.locator('.cm-line', { hasText: 'web' }).getByText('web', { exact: true }).click();
    assert.equal((await page.evaluate(() => window.__opened)).length, 2);
    assert.equal(await docText(page), text);
  });

  it('the find panel opens with Ctrl+F at the top and marks every match; undo restores typing', async () => {
    await openNote(page, 'alpha beta\nalpha gamma\nalpha');
    await placeCursor(page, -1);
    await typeKeys(' more');
    await press('Control+f');
    await page.locator('.cm-panels-top .cm-search input[name=search]').waitFor();
    await page.keyboard.type('alpha');
    await page.waitForFunction(() => document.querySelectorAll('.cm-searchMatch').length === 3);
    await press('Escape');
    await placeCursor(page, -1);
    await press('Control+z');
    assert.equal(await docText(page), 'alpha beta\nalpha gamma\nalpha');
  });
});

describe('editor behaviour in raw mode', () => {
  it('shows every mark and applies none of the typing aids, decorations or link clicks; find and undo still work', async () => {
    // One tab at a time holds the database.
    await page.close();
    page = await openSignedInTab(env, { prefs: { editorViewMode: 'raw' } });
    const text = '# Title\n- [x] done #tag ==hi== [web](https://example.org)\n';
    await openNote(page, text);
    await placeCursor(page, -1);
    assert.deepEqual((await renderedLines(page)).slice(0, 2), ['# Title', '- [x] done #tag ==hi== [web](https://example.org)']);
    assert.equal(await page.locator('.velliq-task-box, .cm-velliq-tag, .cm-velliq-highlight').count(), 0);
    await typeKeys('**(```');
    await typeKeys('/co');
    assert.deepEqual(await slashLabels(), []);
    assert.equal(await docText(page), `${text}**(\`\`\`/co`);
    await page
      .locator('.cm-line', { hasText: 'done' })
      .getByText(/web/)
      .click({ modifiers: ['Control'] });
    assert.deepEqual(await page.evaluate(() => window.__opened), []);
    await placeCursor(page, -1);
    await press('Control+z');
    assert.equal(await docText(page), text);
    await press('Control+f');
    await page.locator('.cm-search input[name=search]').waitFor();
  });
});
