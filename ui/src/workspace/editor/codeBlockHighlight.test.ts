// @vitest-environment jsdom
import { markdown, commonmarkLanguage } from '@codemirror/lang-markdown';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { afterEach, describe, expect, it } from 'vitest';
import { codeBlockHighlighting } from './codeBlockHighlight';
import { markdownHighlightStyle } from './editorTheme';

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));

/** The text under every highlight mark, with its classes, once the fence's grammar has loaded. */
async function highlighted(doc: string): Promise<[string, string][]> {
  const plugin = codeBlockHighlighting(markdownHighlightStyle);
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({ doc, extensions: [markdown({ base: commonmarkLanguage }), plugin] }),
  });
  views.push(view);
  const read = () => {
    const found: [string, string][] = [];
    const cursor = view.plugin(plugin)!.decorations.iter();
    for (; cursor.value; cursor.next()) found.push([doc.slice(cursor.from, cursor.to), String(cursor.value.spec.class)]);
    return found;
  };
  for (let i = 0; i < 100 && read().length === 0; i++) await new Promise((r) => setTimeout(r, 20));
  return read();
}

const keyword = markdownHighlightStyle.style([tags.keyword])!;
const string = markdownHighlightStyle.style([tags.string])!;

describe('code blocks are highlighted with their fence grammar', () => {
  it.each([
    ['at the top level', '# t\n\n```js\nconst a = "x";\nlet b;\n```\n'],
    ['inside a list item, one piece per line', '- item\n\n  ```javascript\n  const a = "x";\n  let b;\n  ```\n'],
    ['inside a quote', '> ```js\n> const a = "x";\n> let b;\n> ```\n'],
  ])('%s: marks sit exactly on the tokens', async (_name, doc) => {
    const marks = await highlighted(doc);
    expect(marks).toContainEqual(['const', keyword]);
    expect(marks).toContainEqual(['let', keyword]);
    expect(marks).toContainEqual(['"x"', string]);
  });

  it('leaves a fence without a known language alone', async () => {
    expect(await highlighted('```nosuchlang\nconst a = 1;\n```\n')).toEqual([]);
  });
});
