import { syntaxTree } from '@codemirror/language';
import type { ChangeDesc, EditorState } from '@codemirror/state';
import type { ViewUpdate } from '@codemirror/view';
import type { SyntaxNode, Tree } from '@lezer/common';

/** A line of the new document, by its bounds and number. */
export interface EditedLine {
  readonly from: number;
  readonly to: number;
  readonly number: number;
}

type Ranges = readonly { readonly from: number; readonly to: number }[];

/** Line numbers (1-based) touched by any selection range, from each range's start line to its end line. */
export function activeLineNumbers(state: EditorState): Set<number> {
  const lines = new Set<number>();
  for (const range of state.selection.ranges) {
    const first = state.doc.lineAt(range.from).number;
    const last = state.doc.lineAt(range.to).number;
    for (let n = first; n <= last; n++) lines.add(n);
  }
  return lines;
}

const found = new WeakMap<ViewUpdate, EditedLine | null>();

/**
 * The one line that `update` edited, when what is drawn on every other
 * visible line cannot have changed: the edit stays inside one line (no line
 * break added or removed), the selection touches the same lines as before,
 * and every syntax node over the visible text that is not wholly inside the
 * line is the same node type at the same (mapped) place in the new tree as
 * in the old. Otherwise null. So an opened or closed fence, an underline
 * that turns the paragraph above into a heading, a list marker that splits
 * a paragraph or emphasis that now runs into the next line all give null.
 * Worked out once per update, shared by every decoration source.
 */
export function editedLineAlone(update: ViewUpdate): EditedLine | null {
  let line = found.get(update);
  if (line === undefined) found.set(update, (line = findEditedLineAlone(update)));
  return line;
}

function findEditedLineAlone(update: ViewUpdate): EditedLine | null {
  if (!update.docChanged) return null;
  const before = update.startState;
  const after = update.state;
  if (before.doc.lines !== after.doc.lines) return null;
  let number = -1;
  let inOneLine = true;
  update.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    const a = before.doc.lineAt(fromA).number;
    const b = after.doc.lineAt(fromB).number;
    if (a !== b || before.doc.lineAt(toA).number !== a || after.doc.lineAt(toB).number !== b || (number !== -1 && number !== a)) {
      inOneLine = false;
    }
    number = a;
  });
  if (!inOneLine || number === -1) return null;
  if (!sameNumbers(activeLineNumbers(before), activeLineNumbers(after))) return null;
  const line = after.doc.line(number);
  const old = before.doc.line(number);
  const ranges = update.view.visibleRanges;
  const back = update.changes.invertedDesc;
  const oldRanges = ranges.map(({ from, to }) => ({ from: back.mapPos(from, -1), to: back.mapPos(to, 1) }));
  const shapeAfter = shapeAround(syntaxTree(after), ranges, line, (pos) => pos);
  const shapeBefore = shapeAround(syntaxTree(before), oldRanges, old, (pos, side) => update.changes.mapPos(pos, side));
  return sameNumbers(shapeAfter, shapeBefore) ? { from: line.from, to: line.to, number } : null;
}

/**
 * The shape of the tree over `ranges` around `line`: each top-level block
 * in view not wholly inside the line as type id, start and end, and inside
 * the blocks that reach the
 * line every node in view that is not wholly inside it (positions passed
 * through `place`; a start keeps to the left of text typed at it and an end
 * takes in text typed at it, as a node's extent does). A top-level block
 * away from the line keeps its own text, so the same type over the same
 * stretch is parsed the same inside.
 */
function shapeAround(
  tree: Tree,
  ranges: Ranges,
  line: { from: number; to: number },
  place: (pos: number, side: -1 | 1) => number,
): number[] {
  const shape: number[] = [];
  const put = (node: SyntaxNode) => shape.push(node.type.id, place(node.from, -1), place(node.to, 1));
  const within = (parent: SyntaxNode, from: number, to: number) => {
    for (let node = parent.childAfter(from); node && node.from <= to; node = node.nextSibling) {
      if (node.from >= line.from && node.to <= line.to) continue;
      put(node);
      within(node, from, to);
    }
  };
  for (const { from, to } of ranges) {
    for (let block = tree.topNode.childAfter(from); block && block.from <= to; block = block.nextSibling) {
      if (block.from >= line.from && block.to <= line.to) continue;
      put(block);
      if (block.from <= line.to && block.to >= line.from) within(block, from, to);
    }
  }
  return shape;
}

function sameNumbers(a: Iterable<number>, b: Iterable<number>): boolean {
  const x = [...a];
  const y = [...b];
  return x.length === y.length && x.every((v, i) => v === y[i]);
}

/** True when `before`, carried through `changes`, covers exactly `after`: the same text is in view. */
export function sameRangesAfter(before: Ranges, changes: ChangeDesc, after: Ranges): boolean {
  return (
    before.length === after.length &&
    before.every((r, i) => changes.mapPos(r.from, -1) === after[i].from && changes.mapPos(r.to, 1) === after[i].to)
  );
}

/** True when a syntax node named `name` overlaps `from`..`to` in `tree`. */
export function nodeOverlaps(tree: Tree, name: string, from: number, to: number): boolean {
  let hit = false;
  tree.iterate({
    from,
    to,
    enter: (node) => {
      if (hit) return false;
      if (node.name === name) hit = true;
    },
  });
  return hit;
}
