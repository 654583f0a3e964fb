import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags as t } from '@lezer/highlight';

// Theme roles as style properties, so a theme switch restyles the open editor
// at once. Roles the base palette lacks are mixed from the ones it has.
const C = {
  bg: 'var(--velliq-bg)',
  surface: 'var(--velliq-surface)',
  text: 'var(--velliq-ink)',
  secondary: 'var(--velliq-text-secondary, color-mix(in srgb, var(--velliq-ink) 72%, var(--velliq-bg)))',
  muted: 'var(--velliq-muted)',
  border: 'var(--velliq-border)',
  accent: 'var(--velliq-accent)',
  accentLight: 'var(--velliq-accent-light, color-mix(in srgb, var(--velliq-accent) 20%, transparent))',
  onAccent: 'var(--velliq-on-accent, #ffffff)',
};

const EDITOR_FONT = "var(--velliq-font-editor, Lexend), system-ui, -apple-system, 'Segoe UI', sans-serif";
const PRODUCT_FONT = 'var(--velliq-font-product, Lexend), system-ui, -apple-system, sans-serif';
const MONO_FONT = "var(--velliq-font-mono, 'JetBrains Mono'), ui-monospace, monospace";

/** Typography, caret, selection, gutter, find panel and live-preview styles of the editor. */
export const editorTheme = EditorView.theme({
  '&': {
    color: C.text,
    backgroundColor: 'transparent',
    fontSize: 'var(--velliq-editor-size, 17px)',
    height: '100%',
  },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: EDITOR_FONT, lineHeight: '1.65', paddingTop: '16px', paddingBottom: '48px' },
  '.cm-content': { padding: '0 24px 0 16px', caretColor: C.accent },
  '.cm-line': { padding: '0' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: C.accent, borderLeftWidth: '2px' },
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, ::selection': {
    backgroundColor: `${C.accentLight} !important`,
  },
  '.cm-placeholder': { color: C.muted },
  '.cm-gutters': {
    position: 'sticky',
    left: '0',
    backgroundColor: C.bg,
    border: 'none',
    fontFamily: MONO_FONT,
    fontSize: '0.8em',
    color: C.muted,
    opacity: '0.45',
  },
  '.cm-lineNumbers .cm-gutterElement': { textAlign: 'right', paddingRight: '12px', paddingLeft: '8px' },
  '.cm-activeLineGutter': { backgroundColor: 'transparent' },
  '.cm-panels': { backgroundColor: C.surface, color: C.text, fontFamily: PRODUCT_FONT },
  '.cm-panels.cm-panels-top': { borderBottom: `1px solid ${C.border}` },
  '.cm-search': { display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: '6px', padding: '8px 12px', fontSize: '14px' },
  '.cm-search input, .cm-search button, .cm-search label': { height: '32px', boxSizing: 'border-box', margin: '0' },
  '.cm-search input[type=checkbox]': { height: 'auto' },
  '.cm-search label': { display: 'inline-flex', alignItems: 'center', gap: '4px' },
  '.cm-textfield': {
    border: `1px solid ${C.border}`,
    borderRadius: '8px',
    backgroundColor: C.bg,
    padding: '0 10px',
    fontSize: '14px',
  },
  '.cm-button': {
    border: `1px solid ${C.border}`,
    borderRadius: '8px',
    backgroundColor: C.bg,
    backgroundImage: 'none',
    padding: '0 12px',
    fontSize: '14px',
    color: C.text,
  },
  '.cm-panel.cm-search [name=close]': { height: 'auto', fontSize: '18px', color: C.muted, right: '8px', top: '6px' },
  '.cm-searchMatch': { backgroundColor: C.accentLight, outline: `1px solid ${C.accent}`, borderRadius: '2px' },
  '.cm-searchMatch.cm-searchMatch-selected, .cm-searchMatch-selected *': { backgroundColor: C.accent, color: '#ffffff' },
  '.cm-matchingBracket': { backgroundColor: C.accentLight, outline: 'none' },
  '&.cm-focused .cm-matchingBracket': { backgroundColor: C.accentLight },

  '.cm-velliq-h1': { fontSize: '2.2em', fontWeight: '700', lineHeight: '1.35', letterSpacing: '-0.02em' },
  '.cm-velliq-h2': { fontSize: '1.7em', fontWeight: '700', lineHeight: '1.5' },
  '.cm-velliq-h3': { fontSize: '1.3em', fontWeight: '600', lineHeight: '1.4' },
  '.cm-velliq-h4': { fontSize: '1.15em', fontWeight: '600' },
  '.cm-velliq-h5': { fontSize: '1.05em', fontWeight: '600' },
  '.cm-velliq-h6': { fontSize: '1em', fontWeight: '600', color: C.secondary },
  '.cm-velliq-quote': { borderLeft: `3px solid ${C.border}`, paddingLeft: '12px !important', color: C.secondary, fontStyle: 'italic' },
  '.cm-velliq-code': {
    backgroundColor: C.surface,
    fontFamily: MONO_FONT,
    fontSize: '0.92em',
    padding: '0 18px !important',
  },
  '.cm-velliq-code-first': { paddingTop: '6px !important', borderTopLeftRadius: '6px', borderTopRightRadius: '6px' },
  '.cm-velliq-code-last': { paddingBottom: '6px !important', borderBottomLeftRadius: '6px', borderBottomRightRadius: '6px' },
  '.cm-velliq-rule': {
    backgroundImage: `linear-gradient(${C.border}, ${C.border})`,
    backgroundSize: '100% 1px',
    backgroundPosition: 'center',
    backgroundRepeat: 'no-repeat',
  },
  '.cm-velliq-rule-text': { color: C.muted },
  '.cm-velliq-tag': {
    color: C.accent,
    backgroundColor: C.accentLight,
    padding: '1px 6px',
    borderRadius: '4px',
    fontSize: '0.9em',
    fontWeight: '500',
  },
  '.cm-velliq-highlight': { backgroundColor: C.accentLight, color: C.text, padding: '1px 3px', borderRadius: '3px' },
  '.velliq-task-box': {
    accentColor: C.accent,
    width: '1em',
    height: '1em',
    margin: '0 0.35em 0 0',
    verticalAlign: '-0.12em',
    cursor: 'pointer',
  },
});

/** Colours of the Markdown syntax tree and of code in fenced blocks (live preview). */
export const markdownHighlightStyle = HighlightStyle.define([
  { tag: [t.heading1, t.heading2], fontWeight: '700' },
  { tag: [t.heading3, t.heading4, t.heading5, t.heading6], fontWeight: '600' },
  { tag: t.strong, fontWeight: '700', color: C.text },
  { tag: t.emphasis, fontStyle: 'italic' },
  { tag: t.strikethrough, textDecoration: 'line-through' },
  { tag: t.link, color: C.accent, textDecoration: 'underline' },
  { tag: t.url, color: C.accent },
  { tag: t.monospace, fontFamily: MONO_FONT },
  { tag: t.quote, color: C.secondary, fontStyle: 'italic' },
  { tag: [t.processingInstruction, t.meta], color: C.muted },
  { tag: t.contentSeparator, color: C.border },
  { tag: [t.keyword, t.operatorKeyword, t.modifier], color: '#a45bb8' },
  { tag: [t.string, t.special(t.string), t.regexp], color: '#4f8a4f' },
  { tag: [t.number, t.bool, t.null, t.atom], color: '#c0692e' },
  { tag: [t.comment, t.lineComment, t.blockComment], color: C.muted, fontStyle: 'italic' },
  { tag: [t.function(t.variableName), t.function(t.propertyName)], color: '#3f78b5' },
  { tag: [t.typeName, t.className, t.namespace], color: '#b5863f' },
  { tag: [t.tagName, t.attributeName], color: '#3f78b5' },
  { tag: t.invalid, color: 'var(--velliq-destructive)' },
]);
