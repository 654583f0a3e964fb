import { EditorView, WidgetType } from '@codemirror/view';

/** A task line: optional spaces, a bullet, spaces, the three-character box and white space after it. */
export const TASK_LINE = /^(\s*[-*+]\s+)(\[[ xX]\])\s/;

/** The text a task box becomes when it is clicked, or null when it is no box. */
export function toggledTaskBox(box: string): string | null {
  if (box === '[ ]') return '[x]';
  if (box === '[x]' || box === '[X]') return '[ ]';
  return null;
}

/** The checkbox drawn in place of a task box's three characters. */
export class TaskBoxWidget extends WidgetType {
  constructor(readonly checked: boolean) {
    super();
  }
  eq(other: TaskBoxWidget): boolean {
    return other.checked === this.checked;
  }
  toDOM(): HTMLElement {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = this.checked;
    box.className = 'velliq-task-box';
    box.setAttribute('aria-label', this.checked ? 'Done' : 'To do');
    box.tabIndex = -1;
    return box;
  }
  ignoreEvent(): boolean {
    return false;
  }
}

/**
 * A press on a task checkbox flips the box in the text ("[ ]" ↔ "[x]"); the
 * change is reported and saved like typing. Read-only editors stay as they are.
 */
export const toggleTaskBoxOnClick = EditorView.domEventHandlers({
  mousedown(event, view) {
    const target = event.target as HTMLElement | null;
    if (!target?.classList?.contains('velliq-task-box')) return false;
    event.preventDefault();
    if (view.state.readOnly) return true;
    // The box is found on the widget's line, so the position the DOM reports
    // (before or after the widget) does not matter.
    const line = view.state.doc.lineAt(view.posAtDOM(target));
    const box = TASK_LINE.exec(line.text);
    if (!box) return true;
    const from = line.from + box[1].length;
    const next = toggledTaskBox(view.state.sliceDoc(from, from + 3));
    if (next !== null) view.dispatch({ changes: { from, to: from + 3, insert: next }, userEvent: 'input.toggle' });
    return true;
  },
});
