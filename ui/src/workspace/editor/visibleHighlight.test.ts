import { TreeFragment } from '@lezer/common';
import { highlightTree } from '@lezer/highlight';
import { describe, expect, it } from 'vitest';
import { markdownHighlightStyle } from './editorTheme';
import { ChunkReusingParser, editorMarkdownParser } from './markdownLanguage';
import { highlightRanges } from './visibleHighlight';

const BLOCK = [
  '# Title with *emphasis*',
  'Paragraph right under it with **bold**, `code`, ~~struck~~, [a link](https://example.org "title") and <https://auto.link>.',
  '',
  '> a quote with *emphasis*',
  '> > nested',
  '',
  '- [x] done',
  '- item with **bold**',
  '',
  '```js',
  'const x = 1;',
  '```',
  '',
  '    indented code',
  '',
  'Setext heading',
  '===',
  '',
  '---',
  '',
].join('\n');
const DOC = BLOCK.repeat(Math.ceil(60_000 / BLOCK.length));

type Span = [number, number, string];

/** What the stock highlighter gives for the whole tree over each range. */
function stockSpans(tree: ReturnType<typeof editorMarkdownParser.parse>, ranges: { from: number; to: number }[]): Span[] {
  const spans: Span[] = [];
  for (const { from, to } of ranges) highlightTree(tree, markdownHighlightStyle, (a, b, c) => spans.push([a, b, c]), from, to);
  return spans;
}

describe('highlighting only the visible top-level blocks', () => {
  const fresh = editorMarkdownParser.parse(DOC);
  const chunked = new ChunkReusingParser(editorMarkdownParser);
  const at = DOC.length / 2 + 17;
  const typed = `${DOC.slice(0, at)}x${DOC.slice(at)}`;
  const reused = chunked.parse(
    typed,
    TreeFragment.applyChanges(TreeFragment.addTree(chunked.parse(DOC)), [{ fromA: at, toA: at, fromB: at, toB: at + 1 }]),
  );

  // Ranges that start and end mid-block, cover one block, the document's edges, and two ranges at once.
  const rangeSets: [string, { from: number; to: number }[]][] = [
    ['the start', [{ from: 0, to: 3000 }]],
    ['the middle, starting mid-paragraph', [{ from: 30_011, to: 33_007 }]],
    ['the end', [{ from: DOC.length - 2500, to: DOC.length }]],
    [
      'two ranges',
      [
        { from: 1234, to: 2345 },
        { from: 40_000, to: 41_500 },
      ],
    ],
    ['one character', [{ from: 20_005, to: 20_006 }]],
  ];
  it.each(rangeSets)('gives the same classes as the stock highlighter over %s', (_name, ranges) => {
    for (const tree of [fresh, reused]) {
      const spans: Span[] = [];
      highlightRanges(tree, markdownHighlightStyle, ranges, (a, b, c) => spans.push([a, b, c]));
      expect(spans.length).toBeGreaterThan(0);
      expect(spans).toEqual(stockSpans(tree, ranges));
    }
  });
});
