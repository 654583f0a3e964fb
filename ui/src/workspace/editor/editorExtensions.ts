import { closeBrackets, closeBracketsKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, indentOnInput } from '@codemirror/language';
import { search, searchKeymap } from '@codemirror/search';
import { EditorState, Prec, type Extension } from '@codemirror/state';
import { drawSelection, EditorView, keymap, lineNumbers } from '@codemirror/view';
import { toggleTaskBoxOnClick } from './checkboxes';
import { codeBlockHighlighting } from './codeBlockHighlight';
import { completeCodeFence } from './codeFence';
import { editorTheme, markdownHighlightStyle } from './editorTheme';
import { openLinkOnModifierClick } from './links';
import { continueListOnEnter } from './listContinuation';
import { livePreviewDecorations } from './livePreview';
import { editorMarkdown } from './markdownLanguage';
import { pairTypingHandler } from './pairTyping';
import { visibleHighlighting } from './visibleHighlight';

/** "simple" is live preview; "raw" edits the same text without Markdown treatment. */
export type EditorMode = 'simple' | 'raw';

/** What the extension set depends on. */
export interface EditorSetup {
  mode: EditorMode;
  lineNumbers: boolean;
  textWrap: boolean;
  editable: boolean;
  /** The update listener that reports changes and drives the slash menu and scrolling. */
  listener: Extension;
}

/** Pixels kept between the cursor and the scroller's top or bottom edge while typing. */
export const CURSOR_MARGIN_PX = 96;

const markdownMode = editorMarkdown();

function sharedExtensions(setup: EditorSetup): Extension[] {
  return [
    setup.lineNumbers ? lineNumbers() : [],
    history(),
    search({ top: true }),
    Prec.highest(keymap.of(searchKeymap)),
    editorTheme,
    setup.textWrap ? EditorView.lineWrapping : [],
    EditorView.contentAttributes.of({ spellcheck: 'true' }),
    EditorState.allowMultipleSelections.of(true),
    drawSelection(),
    EditorView.editable.of(setup.editable),
    EditorState.readOnly.of(!setup.editable),
    // The cursor keeps this distance from the scroller's top and bottom edges whenever an edit or
    // cursor move scrolls it into view.
    EditorView.cursorScrollMargin.of({ x: 5, y: CURSOR_MARGIN_PX }),
    setup.listener,
  ];
}

/**
 * The editor's extension set for a mode. Raw mode adds only Tab indentation
 * and the default and history bindings; live preview adds the Markdown mode
 * and every typing aid and decoration.
 */
export function editorExtensions(setup: EditorSetup): Extension[] {
  if (setup.mode === 'raw') {
    return [...sharedExtensions(setup), keymap.of([indentWithTab, ...defaultKeymap, ...historyKeymap])];
  }
  return [
    ...sharedExtensions(setup),
    Prec.highest(keymap.of([{ key: 'Enter', run: continueListOnEnter }])),
    keymap.of([...closeBracketsKeymap, indentWithTab, ...defaultKeymap, ...historyKeymap]),
    markdownMode,
    visibleHighlighting(markdownHighlightStyle),
    codeBlockHighlighting(markdownHighlightStyle),
    indentOnInput(),
    bracketMatching(),
    Prec.highest(pairTypingHandler),
    closeBrackets(),
    livePreviewDecorations,
    toggleTaskBoxOnClick,
    openLinkOnModifierClick,
    completeCodeFence,
  ];
}
