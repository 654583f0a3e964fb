import { EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

/** The emphasis characters that type in pairs in live preview. */
export const PAIRED_MARKS = new Set(['*', '_', '~', '=']);

/**
 * The pair rule for one typed emphasis character: wraps a selection, steps
 * over the same character, or after the same character inserts three copies
 * with the cursor after the first (so "**" leaves the cursor inside "****").
 * Returns false when the character is typed normally.
 */
export const pairTypingHandler = EditorView.inputHandler.of((view, from, to, text) => {
  if (!PAIRED_MARKS.has(text) || view.state.readOnly || view.state.selection.ranges.length > 1) return false;
  const { state } = view;
  const range = state.selection.main;
  if (!range.empty) {
    if (range.from !== from || range.to !== to) return false;
    view.dispatch({
      changes: [
        { from, insert: text },
        { from: to, insert: text },
      ],
      selection: EditorSelection.range(range.anchor + 1, range.head + 1),
      userEvent: 'input.type',
    });
    return true;
  }
  if (from !== to || from !== range.head) return false;
  if (state.sliceDoc(from, from + 1) === text) {
    view.dispatch({ selection: EditorSelection.cursor(from + 1), userEvent: 'select' });
    return true;
  }
  if (state.sliceDoc(from - 1, from) === text) {
    view.dispatch({ changes: { from, insert: text.repeat(3) }, selection: EditorSelection.cursor(from + 1), userEvent: 'input.type' });
    return true;
  }
  return false;
});
