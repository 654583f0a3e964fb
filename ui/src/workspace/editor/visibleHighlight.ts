import { syntaxTree, type HighlightStyle } from '@codemirror/language';
import { Prec, RangeSetBuilder, type Extension, type Range } from '@codemirror/state';
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import type { Tree } from '@lezer/common';
import { highlightTree, type Highlighter } from '@lezer/highlight';
import { editedLineAlone, sameRangesAfter } from './lineEdit';

/**
 * Calls `put` for every highlighted stretch of `tree` inside `ranges` (in
 * document order, non-overlapping), exactly as highlighting the whole tree
 * over each range would, for a tree whose top node carries no style and no
 * nested languages (the editor's Markdown tree).
 *
 * Why: the stock highlighter steps through every top-level block before the
 * first visible one, which in a long entry is thousands of blocks on every
 * key. Here the first visible block is found by position, and each visible
 * top-level block is highlighted on its own.
 */
export function highlightRanges(
  tree: Tree,
  highlighter: Highlighter,
  ranges: readonly { from: number; to: number }[],
  put: (from: number, to: number, classes: string) => void,
): void {
  for (const { from, to } of ranges) {
    for (let node = tree.topNode.childAfter(from); node && node.from < to; node = node.nextSibling) {
      const at = node.from;
      const block = node.toTree();
      highlightTree(
        block,
        highlighter,
        (a, b, classes) => put(at + a, at + b, classes),
        Math.max(0, from - at),
        Math.min(block.length, to - at),
      );
    }
  }
}

/**
 * Syntax highlighting of the visible text with `style`, rebuilt when the
 * document, the viewport or the syntax tree changes. It stands in for the
 * stock `syntaxHighlighting` extension, whose cost grows with the text
 * above the viewport (see `highlightRanges`). A key typed inside one line
 * whose surroundings kept their shape (see `editedLineAlone`) re-highlights
 * only that line; a stretch that ran through the line keeps its parts
 * outside it.
 */
export function visibleHighlighting(style: HighlightStyle): Extension {
  const marks = new Map<string, Decoration>();
  const markFor = (classes: string) => {
    let mark = marks.get(classes);
    if (!mark) marks.set(classes, (mark = Decoration.mark({ class: classes })));
    return mark;
  };
  const build = (view: EditorView, tree: Tree): DecorationSet => {
    const builder = new RangeSetBuilder<Decoration>();
    highlightRanges(tree, style, view.visibleRanges, (from, to, classes) => builder.add(from, to, markFor(classes)));
    return builder.finish();
  };
  const rebuildLine = (mapped: DecorationSet, tree: Tree, line: { from: number; to: number }): DecorationSet => {
    const add: Range<Decoration>[] = [];
    const crossing = (from: number, to: number) => from < line.to && to > line.from;
    mapped.between(line.from, line.to, (from, to, mark) => {
      if (!crossing(from, to)) return;
      if (from < line.from) add.push(mark.range(from, line.from));
      // From the next line on: the line break itself draws nothing.
      if (to > line.to + 1) add.push(mark.range(line.to + 1, to));
    });
    highlightRanges(tree, style, [line], (from, to, classes) => add.push(markFor(classes).range(from, to)));
    return mapped.update({ filter: (from, to) => !crossing(from, to), filterFrom: line.from, filterTo: line.to, add, sort: true });
  };
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      private tree: Tree;
      private ranges: readonly { from: number; to: number }[];
      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.ranges = view.visibleRanges;
        this.decorations = build(view, this.tree);
      }
      update(update: ViewUpdate) {
        const tree = syntaxTree(update.state);
        if (tree === this.tree && !update.viewportChanged && !update.docChanged) return;
        const { view } = update;
        const line = editedLineAlone(update);
        if (line && this.tree === syntaxTree(update.startState) && sameRangesAfter(this.ranges, update.changes, view.visibleRanges)) {
          this.decorations = rebuildLine(this.decorations.map(update.changes), tree, line);
        } else {
          this.decorations = build(view, tree);
        }
        this.tree = tree;
        this.ranges = view.visibleRanges;
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
  // High precedence, as the stock highlighter has, so its marks wrap the same way around other decorations.
  return [Prec.high(plugin), style.module ? EditorView.styleModule.of(style.module) : []];
}
