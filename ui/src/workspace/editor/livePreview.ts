import { syntaxTree } from '@codemirror/language';
import type { Range } from '@codemirror/state';
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';
import { TASK_LINE, TaskBoxWidget } from './checkboxes';
import { activeLineNumbers, editedLineAlone, sameRangesAfter } from './lineEdit';

const HIDDEN_MARKS = new Set(['HeaderMark', 'EmphasisMark', 'CodeMark', 'LinkMark', 'URL', 'LinkTitle', 'QuoteMark', 'StrikethroughMark']);

// A "#" not glued to a preceding letter or digit, then a tag path.
const INLINE_TAG = /(?<![a-zA-Z0-9])#[a-zA-Z0-9_-]+(?:\/[a-zA-Z0-9_-]+)*/g;
const HIGHLIGHT = /==([^=\n]+)==/g;

const hidden = Decoration.replace({});
const headingLine = [1, 2, 3, 4, 5, 6].map((level) => Decoration.line({ class: `cm-velliq-h${level}` }));
const quoteLine = Decoration.line({ class: 'cm-velliq-quote' });
const codeLine = Decoration.line({ class: 'cm-velliq-code' });
const codeFirstLine = Decoration.line({ class: 'cm-velliq-code cm-velliq-code-first' });
const codeLastLine = Decoration.line({ class: 'cm-velliq-code cm-velliq-code-last' });
const codeOnlyLine = Decoration.line({ class: 'cm-velliq-code cm-velliq-code-first cm-velliq-code-last' });
const ruleLine = Decoration.line({ class: 'cm-velliq-rule' });
const ruleText = Decoration.mark({ class: 'cm-velliq-rule-text' });
const tagChip = Decoration.mark({ class: 'cm-velliq-tag' });
const highlightMark = Decoration.mark({ class: 'cm-velliq-highlight' });
const checkedBox = Decoration.replace({ widget: new TaskBoxWidget(true) });
const uncheckedBox = Decoration.replace({ widget: new TaskBoxWidget(false) });

/**
 * The live-preview decorations of the visible part of the document (or of
 * `ranges` in it): heading, quote, code and rule line styles; Markdown marks
 * hidden off the active lines; task boxes as checkboxes; inline tags as
 * chips and "==" highlights outside code blocks.
 */
export function buildLivePreview(view: EditorView, ranges: readonly { from: number; to: number }[] = view.visibleRanges): DecorationSet {
  return Decoration.set(livePreviewRanges(view, ranges), true);
}

function livePreviewRanges(view: EditorView, ranges: readonly { from: number; to: number }[]): Range<Decoration>[] {
  const { state } = view;
  const doc = state.doc;
  const active = activeLineNumbers(state);
  const isActive = (pos: number) => active.has(doc.lineAt(pos).number);
  const decorations: Range<Decoration>[] = [];
  const codeLines = new Set<number>();

  for (const { from, to } of ranges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter: (node) => {
        const name = node.name;
        const heading = /^ATXHeading([1-6])$/.exec(name);
        if (heading) {
          decorations.push(headingLine[Number(heading[1]) - 1].range(doc.lineAt(node.from).from));
          return;
        }
        if (name === 'Blockquote' || name === 'FencedCode' || name === 'CodeBlock') {
          const first = doc.lineAt(node.from).number;
          const last = doc.lineAt(node.to).number;
          for (let n = first; n <= last; n++) {
            const line = doc.line(n);
            if (line.to < from || line.from > to) continue;
            if (name === 'Blockquote') decorations.push(quoteLine.range(line.from));
            else codeLines.add(n);
            if (name === 'FencedCode') {
              const deco = first === last ? codeOnlyLine : n === first ? codeFirstLine : n === last ? codeLastLine : codeLine;
              decorations.push(deco.range(line.from));
            }
          }
          return;
        }
        if (name === 'HorizontalRule') {
          const line = doc.lineAt(node.from);
          if (isActive(node.from)) decorations.push(ruleText.range(node.from, node.to));
          else {
            decorations.push(ruleLine.range(line.from));
            if (node.to > node.from) decorations.push(hidden.range(node.from, node.to));
          }
          return;
        }
        if (!HIDDEN_MARKS.has(name)) return;
        // A bare address in angle brackets keeps its text; only the brackets go.
        if (name === 'URL' && node.node.parent?.name === 'Autolink') return;
        if (isActive(node.from) || isActive(node.to)) return;
        let end = node.to;
        if (name === 'HeaderMark' && doc.sliceString(end, end + 1) === ' ') end += 1;
        if (end > node.from) decorations.push(hidden.range(node.from, end));
      },
    });

    for (let pos = from; pos <= to;) {
      const line = doc.lineAt(pos);
      const task = TASK_LINE.exec(line.text);
      if (task) {
        const at = line.from + task[1].length;
        decorations.push((task[2] === '[ ]' ? uncheckedBox : checkedBox).range(at, at + 3));
      }
      if (!codeLines.has(line.number)) {
        for (const m of line.text.matchAll(INLINE_TAG)) {
          decorations.push(tagChip.range(line.from + m.index!, line.from + m.index! + m[0].length));
        }
        const lineActive = active.has(line.number);
        for (const m of line.text.matchAll(HIGHLIGHT)) {
          const start = line.from + m.index!;
          const end = start + m[0].length;
          decorations.push(highlightMark.range(start + 2, end - 2));
          if (!lineActive) decorations.push(hidden.range(start, start + 2), hidden.range(end - 2, end));
        }
      }
      pos = line.to + 1;
    }
  }
  return decorations;
}

/**
 * Keeps the live-preview decorations in step with the document, selection,
 * viewport and parse. A key typed inside one line whose surroundings kept
 * their shape (see `editedLineAlone`) redraws only that line's decorations
 * and carries the rest over; anything else rebuilds the visible part.
 */
export const livePreviewDecorations = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    private ranges: readonly { from: number; to: number }[];
    constructor(view: EditorView) {
      this.ranges = view.visibleRanges;
      this.decorations = buildLivePreview(view);
    }
    update(update: ViewUpdate) {
      if (
        !update.docChanged &&
        !update.viewportChanged &&
        !update.selectionSet &&
        !update.focusChanged &&
        syntaxTree(update.startState) === syntaxTree(update.state)
      ) {
        return;
      }
      const { view } = update;
      const line = update.focusChanged ? null : editedLineAlone(update);
      if (line && sameRangesAfter(this.ranges, update.changes, view.visibleRanges)) {
        this.decorations = this.decorations.map(update.changes).update({
          filter: (from, to) => to < line.from || from > line.to,
          filterFrom: line.from,
          filterTo: line.to,
          add: livePreviewRanges(view, [line]),
          sort: true,
        });
      } else {
        this.decorations = buildLivePreview(view);
      }
      this.ranges = view.visibleRanges;
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
