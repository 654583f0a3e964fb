import { Annotation, type ChangeSpec, Transaction } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

/** Marks a transaction that adopts a text from storage rather than from the user. */
export const adoptedText = Annotation.define<boolean>();

/**
 * The smallest single change that turns `before` into `after`: the common
 * start and end are kept and only the middle is replaced. Null when equal.
 */
export function minimalChange(before: string, after: string): { from: number; to: number; insert: string } | null {
  if (before === after) return null;
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let end = 0;
  while (end < limit - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end++;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}

/**
 * Replaces the editor's document with a text that came from storage (another
 * device, a rename from a list) in place: only the differing middle changes,
 * so the cursor, selection and scroll position stay, and the change is kept
 * out of the undo history and is not reported as typing.
 */
export function adoptText(view: EditorView, text: string): boolean {
  const change: ChangeSpec | null = minimalChange(view.state.doc.toString(), text);
  if (!change) return false;
  view.dispatch({ changes: change, annotations: [adoptedText.of(true), Transaction.addToHistory.of(false)] });
  return true;
}
