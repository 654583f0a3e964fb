import { EditorSelection } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

/** One entry of the "Insert block" menu: a text marker or an icon name, and the prefix it inserts. */
export interface SlashMenuEntry {
  label: string;
  marker?: string;
  icon?: 'list' | 'message-square' | 'code' | 'minus';
  prefix: string;
}

/** The "Insert block" entries in display order. */
export const SLASH_MENU_ENTRIES: readonly SlashMenuEntry[] = [
  { label: 'Heading 1', marker: 'H1', prefix: '# ' },
  { label: 'Heading 2', marker: 'H2', prefix: '## ' },
  { label: 'Heading 3', marker: 'H3', prefix: '### ' },
  { label: 'Bullet List', icon: 'list', prefix: '- ' },
  { label: 'Numbered List', marker: '1.', prefix: '1. ' },
  { label: 'Blockquote', icon: 'message-square', prefix: '> ' },
  { label: 'Code Block', icon: 'code', prefix: '```\n' },
  { label: 'Horizontal Rule', icon: 'minus', prefix: '---\n' },
];

const SLASH_QUERY = /^\/([A-Za-z0-9_-]*)$/;

/**
 * The menu's filter for the text from the line start to the cursor: the
 * lower-cased word after a leading "/", or null when the text is anything
 * else (so a slash inside a line never opens the menu).
 */
export function slashFilter(beforeCursor: string): string | null {
  const m = SLASH_QUERY.exec(beforeCursor);
  return m ? m[1].toLowerCase() : null;
}

/** The entries whose lower-cased label contains the filter. */
export function matchingSlashEntries(filter: string): SlashMenuEntry[] {
  return SLASH_MENU_ENTRIES.filter((entry) => entry.label.toLowerCase().includes(filter));
}

/** Where the menu is shown: its filter and the screen point below the cursor's line start. */
export interface SlashMenuState {
  filter: string;
  left: number;
  top: number;
}

/** The menu for the editor's current state, or null when it is hidden. */
export function slashMenuFor(view: EditorView): SlashMenuState | null {
  const { state } = view;
  const range = state.selection.main;
  if (!range.empty || !view.hasFocus) return null;
  const line = state.doc.lineAt(range.head);
  const filter = slashFilter(state.sliceDoc(line.from, range.head));
  if (filter === null || matchingSlashEntries(filter).length === 0) return null;
  const coords = view.coordsAtPos(line.from);
  if (!coords) return null;
  return { filter, left: coords.left, top: coords.bottom + 4 };
}

/**
 * Replaces the text from the start of the cursor's line to the cursor with a
 * prefix and puts the cursor after it (the slash menu, "Insert Heading" and
 * "Insert List" all insert this way).
 */
export function replaceLineStartWith(view: EditorView, prefix: string): void {
  const head = view.state.selection.main.head;
  const line = view.state.doc.lineAt(head);
  view.dispatch({
    changes: { from: line.from, to: head, insert: prefix },
    selection: EditorSelection.cursor(line.from + prefix.length),
    userEvent: 'input',
    scrollIntoView: true,
  });
  view.focus();
}
