import { syntaxTree, type LanguageDescription } from '@codemirror/language';
import type { Range } from '@codemirror/state';
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { highlightTree, type Highlighter } from '@lezer/highlight';
import { languageForFence } from './codeLanguages';
import { editedLineAlone, nodeOverlaps, sameRangesAfter } from './lineEdit';

// Code longer than this is shown unhighlighted: one block must never stall typing.
const MAX_HIGHLIGHTED_CODE = 50_000;
// Highlighted blocks remembered by their text, so typing elsewhere re-parses none.
const REMEMBERED_BLOCKS = 256;

/** One highlighted stretch of a code block, relative to the block's start. */
type Span = readonly [from: number, to: number, classes: string];

const marks = new Map<string, Decoration>();
function markFor(classes: string): Decoration {
  let mark = marks.get(classes);
  if (!mark) marks.set(classes, (mark = Decoration.mark({ class: classes })));
  return mark;
}

const fenceLanguages = new Map<string, LanguageDescription | null>();
/** The fence's language, looked up once per info string. */
function fenceLanguage(info: string): LanguageDescription | null {
  let found = fenceLanguages.get(info);
  if (found === undefined) fenceLanguages.set(info, (found = languageForFence(info)));
  return found;
}

function afterFirstFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/**
 * Highlights the fenced code blocks in view with their fence's grammar,
 * loaded on first use. Only visible blocks are parsed, each on its own and
 * remembered by its text, so a long document costs nothing per key beyond
 * the blocks on screen (nesting the grammars into the Markdown parse would
 * walk the whole document on every change).
 */
export function codeBlockHighlighting(highlighter: Highlighter) {
  const remembered = new Map<string, readonly Span[]>();

  function spansOf(code: string, description: LanguageDescription): readonly Span[] {
    const key = `${description.name}\u0000${code}`;
    const known = remembered.get(key);
    if (known) return known;
    const spans: Span[] = [];
    const tree = description.support!.language.parser.parse(code);
    highlightTree(tree, highlighter, (from, to, classes) => spans.push([from, to, classes]));
    remembered.set(key, spans);
    if (remembered.size > REMEMBERED_BLOCKS) remembered.delete(remembered.keys().next().value!);
    return spans;
  }

  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      private loading = new Set<LanguageDescription>();
      private ranges: readonly { from: number; to: number }[];
      constructor(private readonly view: EditorView) {
        this.ranges = view.visibleRanges;
        this.decorations = this.build();
      }
      update(update: ViewUpdate) {
        if (!update.docChanged && !update.viewportChanged && syntaxTree(update.startState) === syntaxTree(update.state)) return;
        if (this.outsideCode(update)) this.decorations = this.decorations.map(update.changes);
        else this.decorations = this.build();
        this.ranges = update.view.visibleRanges;
      }
      /** True when the update only edited a line outside every code block, in view as before: no mark moves but by the edit. */
      private outsideCode(update: ViewUpdate): boolean {
        const line = editedLineAlone(update);
        if (!line || !sameRangesAfter(this.ranges, update.changes, update.view.visibleRanges)) return false;
        const old = update.startState.doc.line(line.number);
        return (
          !nodeOverlaps(syntaxTree(update.state), 'FencedCode', line.from, line.to) &&
          !nodeOverlaps(syntaxTree(update.startState), 'FencedCode', old.from, old.to)
        );
      }
      private build(): DecorationSet {
        const { state } = this.view;
        const decorations: Range<Decoration>[] = [];
        const seen = new Set<number>();
        for (const { from, to } of this.view.visibleRanges) {
          syntaxTree(state).iterate({
            from,
            to,
            enter: (node) => {
              if (node.name !== 'FencedCode')
                return node.name === 'Document' || node.name === 'Blockquote' || node.name.endsWith('List') || node.name === 'ListItem';
              if (seen.has(node.from)) return false;
              seen.add(node.from);
              const info = node.node.getChild('CodeInfo');
              const description = info ? fenceLanguage(state.sliceDoc(info.from, info.to)) : null;
              if (!description) return false;
              if (!description.support) {
                this.load(description);
                return false;
              }
              // Inside a list or quote the code comes in one piece per line: parsed as one text.
              const pieces = node.node.getChildren('CodeText');
              const code = pieces.map((piece) => state.sliceDoc(piece.from, piece.to)).join('\n');
              if (pieces.length === 0 || code.length > MAX_HIGHLIGHTED_CODE) return false;
              // Where each piece starts in the joined text (one "\n" between pieces).
              const starts: number[] = [];
              for (let p = 0, at = 0; p < pieces.length; at += pieces[p].to - pieces[p].from + 1, p++) starts.push(at);
              let first = 0;
              for (const [from, to, classes] of spansOf(code, description)) {
                // Spans come in order: skip the pieces that end before this one starts.
                while (first < pieces.length - 1 && starts[first + 1] <= from) first++;
                for (let p = first; p < pieces.length && starts[p] < to; p++) {
                  const length = pieces[p].to - pieces[p].from;
                  const start = Math.max(from, starts[p]) - starts[p];
                  const end = Math.min(to, starts[p] + length) - starts[p];
                  if (end > start) decorations.push(markFor(classes).range(pieces[p].from + start, pieces[p].from + end));
                }
              }
              return false;
            },
          });
        }
        return Decoration.set(decorations, true);
      }
      private load(description: LanguageDescription): void {
        if (this.loading.has(description)) return;
        this.loading.add(description);
        // Asked for after the editor's first frame: fetching and evaluating a grammar
        // must not hold up showing the text; its blocks are coloured when it arrives.
        afterFirstFrame()
          .then(() => description.load())
          .then(
            () => {
              this.loading.delete(description);
              // Redraw with the grammar now at hand, unless the editor is gone.
              if (this.view.dom.isConnected) {
                this.decorations = this.build();
                this.view.dispatch({});
              }
            },
            (error) => {
              console.error('[editor] loading a code grammar failed:', error);
            },
          );
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}
