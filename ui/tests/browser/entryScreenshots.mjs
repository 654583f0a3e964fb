// Screenshots of the entry editor: live preview and raw mode, light and dark,
// wide and narrow windows, plus the date-and-time picker and the slash menu.
//   node ui/tests/browser/entryScreenshots.mjs [output folder]   (after make build; default /tmp/velliq-shots)
import fsp from 'node:fs/promises';
import path from 'node:path';
import { openNote, openSignedInTab, placeCursor, startEntryBrowser } from './entryPage.mjs';

const out = path.resolve(process.argv[2] ?? '/tmp/velliq-shots');
await fsp.mkdir(out, { recursive: true });

const SAMPLE = `# Weekend plans

Some **bold** words, a bit of *emphasis*, ~~struck~~ text and \`inline code\`.
Tagged #home/garden and #errands, with ==highlighted== words and a [link](https://example.org).

## Tasks
- [x] water the tomatoes
- [ ] fix the fence
1. first
2. second

> Quoted advice, set in italics.

\`\`\`python
def greet(name):
    return f"Hello, {name}!"  # a comment
\`\`\`

---
The end.
`;

const env = await startEntryBrowser();
try {
  for (const theme of ['light', 'dark']) {
    for (const mode of ['simple', 'raw']) {
      for (const [size, width, height] of [
        ['wide', 1280, 860],
        ['narrow', 420, 860],
      ]) {
        const page = await openSignedInTab(env, { width, height, theme, prefs: { editorViewMode: mode } });
        await openNote(page, SAMPLE);
        await placeCursor(page, 5);
        await page.waitForTimeout(700);
        const file = path.join(out, `editor-${mode === 'simple' ? 'preview' : 'raw'}-${theme}-${size}.png`);
        await page.screenshot({ path: file });
        console.log(file);
        await page.close();
      }
    }
    const page = await openSignedInTab(env, { width: 1280, height: 860, theme, prefs: { editorViewMode: 'simple' } });
    const date = await page.evaluate(() => new Date(2024, 4, 14, 10, 58).toISOString());
    await openNote(page, '# Journal day\n\nA quiet morning.\n/', { type: 'journal', date, section: 'journal' });
    await placeCursor(page, -1);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, `journal-slash-${theme}.png`) });
    await page.getByRole('button', { name: 'Edit date and time' }).click();
    await page.getByRole('button', { name: '10:58' }).click();
    await page.screenshot({ path: path.join(out, `picker-${theme}.png`) });
    await page.keyboard.press('Escape');
    await page.locator('.velliq-editor .cm-content').click({ button: 'right', position: { x: 80, y: 60 } });
    await page.screenshot({ path: path.join(out, `context-menu-${theme}.png`) });
    console.log(`${out}/journal-slash-${theme}.png, picker-${theme}.png, context-menu-${theme}.png`);
    await page.close();
  }
} finally {
  await env.stop();
}
