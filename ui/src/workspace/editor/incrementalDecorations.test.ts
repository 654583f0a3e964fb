// @vitest-environment jsdom
import { isolateHistory, undo } from '@codemirror/commands';
import { EditorSelection, EditorState, type Text } from '@codemirror/state';
import { EditorView, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { languageForFence } from './codeLanguages';
import { editorExtensions } from './editorExtensions';
import { editedLineAlone } from './lineEdit';

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));
beforeAll(async () => {
  // Loaded first, so a fence naming it is coloured at once in both views being compared.
  await languageForFence('js')!.load();
});

/**
 * Everything the decoration sources of `view` draw, line by line: each
 * range cut to the text of each line it covers (a mark over several lines
 * is drawn per line, and no line draws its line break), pieces of one
 * decoration that meet on a line joined, as "line: from-to what", in order.
 */
function drawn(view: EditorView): string[] {
  const doc: Text = view.state.doc;
  const out: string[] = [];
  view.state.facet(EditorView.decorations).forEach((source, index) => {
    const set: DecorationSet = typeof source === 'function' ? source(view) : source;
    const pieces: { line: number; from: number; to: number; what: string }[] = [];
    for (const cursor = set.iter(); cursor.value; cursor.next()) {
      const { from, to, value } = cursor;
      const spec = value.spec as { class?: string; widget?: { checked?: boolean } };
      const what = `${index}:${spec.class ?? ''}${spec.widget ? `[box ${spec.widget.checked}]` : ''}${value.point ? ' point' : ''}`;
      if (value.point) {
        pieces.push({ line: doc.lineAt(from).number, from, to, what });
        continue;
      }
      for (let line = doc.lineAt(from); ; line = doc.line(line.number + 1)) {
        const start = Math.max(from, line.from);
        const end = Math.min(to, line.to);
        const last = pieces.at(-1);
        if (last && last.line === line.number && last.what === what && last.to === start) last.to = end;
        else if (end > start) pieces.push({ line: line.number, from: start, to: end, what });
        if (to <= line.to + 1 || line.number === doc.lines) break;
      }
    }
    for (const p of pieces) out.push(`${p.line}: ${p.from}-${p.to} ${p.what}`);
  });
  return out.sort();
}

/** The editor as the app makes it in live preview, with the cursor at `cursor`; records each update's edited-line answer. */
function liveEditor(doc: string, cursor: number) {
  const answers: boolean[] = [];
  const listener = EditorView.updateListener.of((u: ViewUpdate) => {
    if (u.docChanged) answers.push(editedLineAlone(u) !== null);
  });
  const view = new EditorView({
    parent: document.body,
    state: EditorState.create({
      doc,
      selection: EditorSelection.cursor(cursor),
      extensions: editorExtensions({ mode: 'simple', lineNumbers: false, textWrap: true, editable: true, listener }),
    }),
  });
  views.push(view);
  return { view, answers };
}

/** What a fresh editor over the same state draws: every source built from scratch. */
function rebuilt(view: EditorView): string[] {
  const fresh = new EditorView({ parent: document.body, state: view.state });
  views.push(fresh);
  return drawn(fresh);
}

type Edit = { insert?: string; remove?: number };

interface Case {
  doc: string;
  /** Where the cursor starts: the case's text with "|" at that point. */
  at: string;
  /** Each step types `insert` at the cursor or removes `remove` characters after it. */
  steps: Edit[];
  /** Whether each step leaves the other lines' shape alone (the fenced block's own marks are redrawn whole by its source). */
  oneLine: boolean[];
}

function positionOf(doc: string, at: string): number {
  const index = doc.indexOf(at.replace('|', ''));
  if (index < 0) throw new Error(`no ${at} in the text`);
  return index + at.indexOf('|');
}

const FENCE = '# Title\n\nSome *text* #tag\n\n```j\nconst a = 1;\n```\n\nAfter ==mark== #tag\n';

const cases: [string, Case][] = [
  [
    'plain typing inside a paragraph with a link',
    {
      doc: 'x\n\nA [link](https://e.org) and **b** #t\n\nz',
      at: 'and| **b',
      steps: [{ insert: 'q' }, { insert: 'r' }],
      oneLine: [true, true],
    },
  ],
  ["typing inside a fence's info string", { doc: FENCE, at: '```j|', steps: [{ insert: 's' }], oneLine: [true] }],
  ['typing inside a fenced block', { doc: FENCE, at: 'const a = 1|', steps: [{ insert: '2' }], oneLine: [true] }],
  // (A line of exactly three backticks would have the fence completed, adding lines: these fences carry more.)
  ['opening a fence', { doc: 'p\n\n``js\nconst a = 1; #tag\n\nafter *em*\n', at: '\n|``js', steps: [{ insert: '`' }], oneLine: [false] }],
  ['closing a fence', { doc: '```\ncode #x\n`` \nafter *em* #tag\n\n# H\n', at: '#x\n|`` ', steps: [{ insert: '`' }], oneLine: [false] }],
  [
    'an underline that makes the line above a heading',
    { doc: 'Title *x*\n=x\n\nrest #t\n', at: '=|x', steps: [{ remove: 1 }], oneLine: [false] },
  ],
  [
    'a list marker typed at line start',
    { doc: 'para one\n\nitem *e* #t\n\nafter\n', at: '\n|item', steps: [{ insert: '-' }, { insert: ' ' }], oneLine: [true, true] },
  ],
  ['a list marker splitting a paragraph', { doc: 'para one\nitem *e* #t\n', at: '\n|item', steps: [{ insert: '- ' }], oneLine: [false] }],
  ['a blank line splitting a list', { doc: '- one\n  two #t\n- three *e*\n', at: '\n|  two', steps: [{ remove: 8 }], oneLine: [false] }],
  ['emphasis that runs into the next line', { doc: 'start b\nc* d #t\n', at: 'start |b', steps: [{ insert: '*' }], oneLine: [false] }],
  // The quote's style runs over all three lines as one stretch: the lines around keep their parts.
  [
    'typing inside the middle line of a quote',
    { doc: 'p\n\n> one *a*\n> two\n> three #t\n\nz\n', at: '> tw|o', steps: [{ insert: 'x' }, { remove: 1 }], oneLine: [true, true] },
  ],
  [
    'typing at the end of the last item of a list',
    { doc: '- one\n- two *e*\n\nafter #t\n', at: '*e*|', steps: [{ insert: ' x' }], oneLine: [true] },
  ],
  [
    'a heading marker typed at line start',
    { doc: 'a\n\nTitle #t\n', at: '\n|Title', steps: [{ insert: '#' }, { insert: ' ' }], oneLine: [true, true] },
  ],
];

describe('decorations after an edit inside one line equal a full rebuild', () => {
  it.each(cases)('%s, and undo of each step', (_name, { doc, at: start, steps, oneLine }) => {
    const { view, answers } = liveEditor(doc, positionOf(doc, start));
    expect(drawn(view)).toEqual(rebuilt(view));
    steps.forEach((step, i) => {
      const at = view.state.selection.main.head;
      const change = step.remove ? { from: at, to: at + step.remove } : { from: at, insert: step.insert! };
      view.dispatch({
        changes: change,
        selection: EditorSelection.cursor(step.remove ? at : at + step.insert!.length),
        userEvent: step.remove ? 'delete' : 'input.type',
        annotations: isolateHistory.of('full'),
        scrollIntoView: true,
      });
      expect(drawn(view), `after step ${i + 1}`).toEqual(rebuilt(view));
    });
    expect(answers).toEqual(oneLine);
    for (let i = 0; i < steps.length; i++) {
      expect(undo(view)).toBe(true);
      expect(drawn(view), `after undo ${i + 1}`).toEqual(rebuilt(view));
    }
    expect(view.state.doc.toString()).toBe(doc);
  });
});
