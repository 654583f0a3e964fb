import { Tree, TreeFragment } from '@lezer/common';
import { describe, expect, it } from 'vitest';
import { ChunkReusingParser, editorMarkdownParser } from './markdownLanguage';

// About 300 KB of mixed Markdown: headings, lists and tasks, quotes, fenced and indented code, rules.
const BLOCK = [
  '## Section',
  '',
  'A paragraph with **bold**, *emphasis*, `code`, ~~struck~~ and a [link](https://example.org "t").',
  'It goes on for a second line #tag/path.',
  '- [ ] a task',
  '- item two',
  '  continued in the item',
  '',
  '> a quote',
  '> that goes on',
  '',
  '```js',
  'const x = 1;',
  '```',
  '',
  '    indented code',
  '',
  '1. first',
  '2. second',
  '',
  '---',
  '',
].join('\n');
const DOC = `# Big entry\n\n${BLOCK.repeat(Math.ceil(300_000 / BLOCK.length))}`;
const MIDDLE = DOC.indexOf('## Section', DOC.length / 2);

/** Every node of a tree as "Name from-to", in document order: equal lists mean equal trees. */
function nodes(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name} ${n.from}-${n.to}`) });
  return out;
}

/** Tree objects of `tree` (its anonymous grouping nodes included) that are not objects of `before`. */
function newlyBuilt(tree: Tree, before: Tree): number {
  const old = new Set<Tree>();
  const collect = (t: Tree) => {
    old.add(t);
    for (const c of t.children) if (c instanceof Tree) collect(c);
  };
  collect(before);
  let fresh = 0;
  const count = (t: Tree) => {
    if (old.has(t)) return;
    fresh++;
    for (const c of t.children) if (c instanceof Tree) count(c);
  };
  count(tree);
  return fresh;
}

type MarkdownParse = { parse: typeof editorMarkdownParser.parse };

/** Applies one change to `doc` and re-parses it with `before` (the tree of `doc`) offered for reuse. */
function edit(parser: MarkdownParse, doc: string, before: Tree, from: number, to: number, insert: string) {
  const next = doc.slice(0, from) + insert + doc.slice(to);
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(before), [
    { fromA: from, toA: to, fromB: from, toB: from + insert.length },
  ]);
  return { next, after: parser.parse(next, fragments) };
}

describe('the editor Markdown parse reusing earlier work in pieces', () => {
  const chunked = new ChunkReusingParser(editorMarkdownParser);

  // Edits that change the blocks around them, and ones that change everything after them.
  it.each([
    ['a letter typed mid-document', MIDDLE + 20, MIDDLE + 20, 'x'],
    ['a letter typed at the start', 0, 0, 'x'],
    ['a letter typed at the end', DOC.length, DOC.length, 'x'],
    ['a code fence opened mid-document (all after becomes code)', MIDDLE, MIDDLE, '```\n'],
    ['a blank line splitting a list', DOC.indexOf('- item two', MIDDLE), DOC.indexOf('- item two', MIDDLE), '\n'],
    ['a quote marker removed', DOC.indexOf('> that', MIDDLE), DOC.indexOf('> that', MIDDLE) + 2, ''],
    ['a heading marker deleted near a cut', 8190, 8200, ''],
    ['a large block pasted', 70_000, 70_000, BLOCK.repeat(40)],
    ['a large range deleted', 20_000, 150_000, ''],
  ])('gives the same tree as a fresh parse after %s', (_name, from, to, insert) => {
    const { next, after } = edit(chunked, DOC, chunked.parse(DOC), from, to, insert);
    expect(nodes(after)).toEqual(nodes(editorMarkdownParser.parse(next)));
  });

  it('keeps giving the same tree as a fresh parse through a run of edits, each reusing the tree before it', () => {
    let doc = DOC.slice(0, 60_000);
    let tree = chunked.parse(doc);
    const pieces = ['x', '\n', '```', '# ', '> ', '- ', '    ', '*', '\n\n', ''];
    let seed = 7;
    const next = (n: number) => (seed = (seed * 48271) % 2147483647) % n;
    for (let step = 0; step < 40; step++) {
      const from = next(doc.length + 1);
      const to = Math.min(doc.length, from + (step % 3 === 0 ? next(400) : 0));
      ({ next: doc, after: tree } = edit(chunked, doc, tree, from, to, pieces[step % pieces.length]));
      expect(nodes(tree), `after edit ${step} at ${from}-${to}`).toEqual(nodes(editorMarkdownParser.parse(doc)));
    }
  });

  // Typing: each key's tree was itself made by reusing the one before it.
  it('builds far fewer new nodes per key than the parser given the earlier tree whole', () => {
    const newNodesOfLastKey = (parser: MarkdownParse) => {
      let doc = DOC;
      let tree = parser.parse(doc);
      let built = 0;
      for (let key = 0; key < 8; key++) {
        const typed = edit(parser, doc, tree, MIDDLE + key, MIDDLE + key, 'x');
        built = newlyBuilt(typed.after, tree);
        ({ next: doc, after: tree } = typed);
      }
      return built;
    };
    const chunkedBuilt = newNodesOfLastKey(chunked);
    const wholeBuilt = newNodesOfLastKey(editorMarkdownParser);
    expect(chunkedBuilt * 4, `${chunkedBuilt} new nodes against ${wholeBuilt}`).toBeLessThan(wholeBuilt);
  });
});
