import type { Command } from '@codemirror/view';
import { EditorSelection } from '@codemirror/state';

// Indentation, a bullet or number marker, at least one space, an optional task
// box with its spaces, then the item's text.
const LIST_ITEM = /^(\s*)([-*+]|\d+\.)( +)(\[[ xX]\] +)?(.*)$/;

/** What Enter does at the end of a list line: end the list, or continue it. */
export type ListEnterOutcome = { kind: 'end' } | { kind: 'continue'; insert: string } | null;

/**
 * Decides Enter at the very end of a line: null when the line is no list
 * item; "end" when the item is empty (the marker is dropped); otherwise the
 * text of the next item's start (same indentation, marker counted on for
 * numbers, same spacing, an unchecked box when the line had one).
 */
export function listEnterOutcome(line: string): ListEnterOutcome {
  const m = LIST_ITEM.exec(line);
  if (!m) return null;
  const [, indent, marker, spacing, box, text] = m;
  if (text === '') return { kind: 'end' };
  const next = marker.endsWith('.') ? `${Number.parseInt(marker, 10) + 1}.` : marker;
  return { kind: 'continue', insert: `\n${indent}${next}${spacing}${box ? '[ ] ' : ''}` };
}

/** The Enter rule of live preview; falls through (false) unless it applies. */
export const continueListOnEnter: Command = (view) => {
  const { state } = view;
  const range = state.selection.main;
  if (!range.empty || state.selection.ranges.length > 1) return false;
  const line = state.doc.lineAt(range.head);
  if (range.head !== line.to) return false;
  const outcome = listEnterOutcome(line.text);
  if (!outcome) return false;
  if (outcome.kind === 'end') {
    view.dispatch({ changes: { from: line.from, to: line.to }, selection: EditorSelection.cursor(line.from), userEvent: 'input' });
  } else {
    view.dispatch({
      changes: { from: line.to, insert: outcome.insert },
      selection: EditorSelection.cursor(line.to + outcome.insert.length),
      userEvent: 'input',
      scrollIntoView: true,
    });
  }
  return true;
};
