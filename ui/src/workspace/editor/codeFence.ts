import { EditorSelection, EditorState } from '@codemirror/state';

/**
 * Closes a fence as it is opened: when a typed backtick makes its line
 * exactly three backticks, an empty line and the closing fence are added in
 * the same step and the cursor goes to the empty line. Pasted text is left
 * alone.
 */
export const completeCodeFence = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || !tr.isUserEvent('input.type') || tr.newSelection.ranges.length > 1) return tr;
  let typedBacktick = false;
  tr.changes.iterChanges((_fa, _ta, _fb, _tb, inserted) => {
    if (inserted.toString() === '`') typedBacktick = true;
  });
  if (!typedBacktick) return tr;
  const head = tr.newSelection.main.head;
  const line = tr.newDoc.lineAt(head);
  if (line.text !== '```' || head !== line.to) return tr;
  return [tr, { changes: { from: line.to, insert: '\n\n```' }, selection: EditorSelection.cursor(line.to + 1), sequential: true }];
});
