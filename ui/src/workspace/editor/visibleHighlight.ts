import { syntaxTree, type HighlightStyle } from '@codemirror/language';
import { Prec, RangeSetBuilder, type Extension } from '@codemirror/state';
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import type { Tree } from '@lezer/common';
import { highlightTree, type Highlighter } from '@lezer/highlight';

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
 * above the viewport (see `highlightRanges`).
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
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      private tree: Tree;
      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.decorations = build(view, this.tree);
      }
      update(update: ViewUpdate) {
        const tree = syntaxTree(update.state);
        if (tree !== this.tree || update.viewportChanged || update.docChanged) {
          this.tree = tree;
          this.decorations = build(update.view, tree);
        }
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
  // High precedence, as the stock highlighter has, so its marks wrap the same way around other decorations.
  return [Prec.high(plugin), style.module ? EditorView.styleModule.of(style.module) : []];
}
