import { commonmarkLanguage, markdownKeymap, pasteURLAsLink } from '@codemirror/lang-markdown';
import { Language, LanguageSupport } from '@codemirror/language';
import { Prec } from '@codemirror/state';
import { keymap } from '@codemirror/view';
import { Parser, TreeFragment, type Input, type PartialParse } from '@lezer/common';
import { Strikethrough, type MarkdownParser } from '@lezer/markdown';

// The first cut between reused pieces; later cuts double the distance.
const FIRST_CUT = 4096;
// A cut this close to a piece's edge would leave a sliver too small to be worth reusing.
const MIN_PIECE = 512;

/**
 * The pieces of an earlier parse offered for reuse, cut at 4 KB, 8 KB,
 * 16 KB, ... from the start of the document.
 *
 * Why: the Markdown parser takes over an unchanged piece block by block,
 * and while it does, it keeps any reused group of blocks smaller than a
 * quarter of the text before the point where that piece started. The piece
 * in front of an edit starts at 0, so every block before the edit comes
 * over one by one and the document's node is rebuilt from all of them: in a
 * 1 MB entry about 14,000 blocks on every key. Starting a new piece at each
 * doubling lets each one reuse large groups, so a key rebuilds a few
 * hundred nodes. The cuts only change how much is reused, never the tree:
 * the parser treats a cut like the edge of an edit and re-reads the blocks
 * around it.
 */
export function piecesForReuse(fragments: readonly TreeFragment[]): readonly TreeFragment[] {
  const pieces: TreeFragment[] = [];
  for (const fragment of fragments) {
    let from = fragment.from;
    let openStart = fragment.openStart;
    for (let cut = FIRST_CUT; cut < fragment.to - MIN_PIECE; cut *= 2) {
      if (cut < from + MIN_PIECE) continue;
      pieces.push(new TreeFragment(from, cut, fragment.tree, fragment.offset, openStart, true));
      from = cut;
      openStart = true;
    }
    pieces.push(
      from === fragment.from ? fragment : new TreeFragment(from, fragment.to, fragment.tree, fragment.offset, openStart, fragment.openEnd),
    );
  }
  return pieces;
}

/** A parser that hands the Markdown parser the earlier parse cut into doubling pieces. */
export class ChunkReusingParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }
  /** Starts a parse of `input` reusing `fragments` in doubling pieces; the tree is the inner parser's own. */
  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    return this.inner.startParse(input, piecesForReuse(fragments), ranges);
  }
}

/** The Markdown parser of the editor: CommonMark with strikethrough, no tables or other extensions. */
export const editorMarkdownParser: MarkdownParser = (commonmarkLanguage.parser as MarkdownParser).configure([Strikethrough]);

/**
 * The editor's Markdown language: the stock Markdown syntax tree,
 * highlighting tags and language data, its list and quote keymap and its
 * pasting of a URL over a selection as a link. Left out on purpose: the
 * nested HTML parse (it walks the whole tree after each change, so inline
 * HTML shows as plain text, and loading its grammars slowed the first open)
 * and section folding (the editor has no fold controls). Unchanged text is
 * reused in large pieces (see `piecesForReuse`); code blocks are
 * highlighted apart from the parse (see codeBlockHighlighting).
 */
export function editorMarkdown(): LanguageSupport {
  const language = new Language(commonmarkLanguage.data, new ChunkReusingParser(editorMarkdownParser), [], 'markdown');
  return new LanguageSupport(language, [pasteURLAsLink, Prec.high(keymap.of(markdownKeymap))]);
}
