import { openSearchPanel } from '@codemirror/search';
import { EditorSelection, EditorState, type Text } from '@codemirror/state';
import { EditorView, placeholder, type ViewUpdate } from '@codemirror/view';
import { useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { useAppStore } from '../../shell/appStore';
import { readClipboardText, writeClipboardText } from './clipboardAccess';
import { ContextMenu } from './ContextMenu';
import { adoptText, adoptedText } from './documentReplacement';
import { CURSOR_MARGIN_PX, editorExtensions, type EditorMode } from './editorExtensions';
import { noteEditorMade } from './editorWarmUp';
import type { EditorMenuItem } from './menuItems';
import { SlashMenu } from './SlashMenu';
import { replaceLineStartWith, slashMenuFor, type SlashMenuState } from './slashMenu';
import './editorChrome.css';

export type { EditorMenuItem } from './menuItems';
export type { EditorMode } from './editorExtensions';
export { warmUpEditorWhenIdle } from './editorWarmUp';

/** What the host surface may ask of an open editor. */
export interface EditorHandle {
  /** Focuses the editor. */
  focus(): void;
  /** Focuses the editor and opens its find panel. */
  openSearch(): void;
}

/**
 * A text from storage for an open editor to adopt; a new `revision` asks for
 * it to be adopted. `text` is read only then, so it may be a getter.
 */
export interface TextReplacement {
  readonly text: string;
  readonly revision: number;
}

/** Inputs of the Markdown editor. */
export interface EditorProps {
  /**
   * The document at creation, or a function giving it (called once, when the
   * view is made, so a host need not build a long text on every render);
   * later changes of this input are not applied (see `replacement`).
   */
  initialContent: string | (() => string);
  /**
   * Called with the new document after every transaction that changed it by
   * editing. The document is immutable; turning it into one string costs a
   * pass over the whole text, so a handler does that only when it needs it.
   */
  onChange: (doc: Text) => void;
  /** When false the document is read-only and cannot be focused for input. Default true. */
  editable?: boolean;
  /** "simple" (live preview, default) or "raw". */
  mode?: EditorMode;
  /** Shows the line-number gutter. Default false. */
  lineNumbers?: boolean;
  /** Wraps long lines; when false they scroll sideways. Default true. */
  textWrap?: boolean;
  /** On creation puts the cursor at the end of line 1 and takes the focus. Default false. */
  autofocus?: boolean;
  /** Context-menu items placed before the editor's own. */
  prependMenuItems?: readonly EditorMenuItem[];
  /** Context-menu items placed after the editor's own. */
  appendMenuItems?: readonly EditorMenuItem[];
  /** A text from storage that replaces the document in place when its revision changes. */
  replacement?: TextReplacement;
  ref?: Ref<EditorHandle>;
}

const PLACEHOLDER = 'Start writing... Type / for commands';

/** The Markdown editor; forwards its inputs unchanged to `ReactiveEditor`. */
export function Editor(props: EditorProps) {
  return <ReactiveEditor {...props} />;
}

/**
 * True when every transaction of `update` that moved the text or the
 * selection also scrolled the cursor into view, so the editor has already
 * scrolled it with the cursor margin and nothing is left to do.
 */
export function scrolledWithTheUpdate(update: ViewUpdate): boolean {
  const moving = update.transactions.filter((tr) => tr.docChanged || tr.selection !== undefined);
  return moving.length > 0 && moving.every((tr) => tr.scrollIntoView);
}

/** Selects the title text of line 1, after any heading marker, and brings it into view. */
function selectTitle(view: EditorView): void {
  const line = view.state.doc.line(1);
  const marker = /^#{1,6}\s*/.exec(line.text);
  const from = line.from + (marker ? marker[0].length : 0);
  view.dispatch({ selection: EditorSelection.range(from, line.to), scrollIntoView: true });
  view.focus();
}

/**
 * The editor surface: a CodeMirror view created once per mount with the
 * initial content, reporting each document change, with the slash menu and
 * the context menu drawn around it.
 */
export function ReactiveEditor({
  initialContent,
  onChange,
  editable = true,
  mode = 'simple',
  lineNumbers = false,
  textWrap = true,
  autofocus = false,
  prependMenuItems = [],
  appendMenuItems = [],
  replacement,
  ref,
}: EditorProps) {
  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const [slash, setSlash] = useState<SlashMenuState | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const adoptedRevision = useRef(replacement?.revision);

  // The view is made once per mount; its host re-creates the component for a new entry or mode.
  useLayoutEffect(() => {
    const parent = hostRef.current;
    if (!parent) return;
    const listener = EditorView.updateListener.of((update: ViewUpdate) => {
      const fromStorage = update.transactions.some((tr) => tr.annotation(adoptedText));
      if (update.docChanged && !fromStorage) onChangeRef.current(update.state.doc);
      if (update.docChanged || update.selectionSet || update.focusChanged) {
        if (mode === 'simple') setSlash(slashMenuFor(update.view));
        // Typing, pasting and cursor keys already scrolled the cursor with this margin in the
        // same update (see `cursorScrollMargin`); a second transaction would redo the whole update.
        if (update.view.hasFocus && !scrolledWithTheUpdate(update)) {
          const head = update.state.selection.main.head;
          queueMicrotask(() => {
            if (viewRef.current === update.view) {
              update.view.dispatch({ effects: EditorView.scrollIntoView(head, { y: 'nearest', yMargin: CURSOR_MARGIN_PX }) });
            }
          });
        }
      }
    });
    const doc = typeof initialContent === 'function' ? initialContent() : initialContent;
    const view = new EditorView({
      parent,
      state: EditorState.create({
        doc,
        extensions: [editorExtensions({ mode, lineNumbers, textWrap, editable, listener }), doc === '' ? placeholder(PLACEHOLDER) : []],
      }),
    });
    viewRef.current = view;
    noteEditorMade();
    if (autofocus && editable) {
      view.dispatch({ selection: EditorSelection.cursor(view.state.doc.line(1).to) });
      view.focus();
    }

    // An on-screen keyboard shortens the visual viewport: keep the text above it.
    const viewport = window.visualViewport;
    const onViewport = () => {
      const covered = viewport ? Math.max(0, window.innerHeight - viewport.height) : 0;
      view.scrollDOM.style.paddingBottom = covered > 0 ? `${covered}px` : '';
      if (covered > 0 && view.hasFocus) {
        view.dispatch({ effects: EditorView.scrollIntoView(view.state.selection.main.head, { y: 'nearest' }) });
      }
    };
    viewport?.addEventListener('resize', onViewport);
    return () => {
      viewport?.removeEventListener('resize', onViewport);
      viewRef.current = null;
      view.destroy();
    };
    // Created once: later changes of these inputs are the host's cue to re-create the editor.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view || !replacement || replacement.revision === adoptedRevision.current) return;
    adoptedRevision.current = replacement.revision;
    adoptText(view, replacement.text);
  }, [replacement]);

  useImperativeHandle(
    ref,
    () => ({
      focus: () => viewRef.current?.focus(),
      openSearch: () => {
        const view = viewRef.current;
        if (!view) return;
        view.focus();
        openSearchPanel(view);
      },
    }),
    [],
  );

  const closeMenu = useCallback(() => setMenu(null), []);

  const ownItems = (): EditorMenuItem[] => {
    const view = viewRef.current;
    if (!view) return [];
    const selected = () => {
      const range = view.state.selection.main;
      return view.state.sliceDoc(range.from, range.to);
    };
    return [
      { label: 'Edit Title', icon: 'edit-3', separator: prependMenuItems.length > 0, action: () => selectTitle(view) },
      {
        label: 'Cut',
        icon: 'scissors',
        separator: true,
        disabled: !editable,
        action: () => {
          const text = selected();
          if (!text) return;
          void writeClipboardText(text);
          view.dispatch(view.state.replaceSelection(''), { userEvent: 'delete.cut' });
        },
      },
      {
        label: 'Copy',
        icon: 'copy',
        action: () => {
          const text = selected();
          if (text) void writeClipboardText(text);
        },
      },
      {
        label: 'Paste',
        icon: 'clipboard',
        disabled: !editable,
        action: () => {
          void readClipboardText().then((text) => {
            if (text === null || viewRef.current !== view) return;
            view.dispatch(view.state.replaceSelection(text), { userEvent: 'input.paste', scrollIntoView: true });
            view.focus();
          });
        },
      },
      {
        label: 'Select All',
        icon: 'check-square',
        separator: true,
        action: () => {
          view.dispatch({ selection: EditorSelection.range(0, view.state.doc.length) });
          view.focus();
        },
      },
      {
        label: 'Find in Note',
        icon: 'search',
        separator: true,
        action: () => {
          view.focus();
          openSearchPanel(view);
        },
      },
      { label: 'Find in All Notes', icon: 'search', action: () => useAppStore.getState().setSearchOpen(true) },
      { label: 'Insert Heading', icon: 'type', separator: true, disabled: !editable, action: () => replaceLineStartWith(view, '# ') },
      { label: 'Insert List', icon: 'list', disabled: !editable, action: () => replaceLineStartWith(view, '- ') },
    ];
  };

  const menuItems = (): EditorMenuItem[] => [
    ...prependMenuItems,
    ...ownItems(),
    ...appendMenuItems.map((item, index) => (index === 0 ? { ...item, separator: true } : item)),
  ];

  return (
    <div
      className="velliq-editor"
      data-mode={mode}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenu({ x: event.clientX, y: event.clientY });
      }}
    >
      <div ref={hostRef} style={{ display: 'contents' }} />
      {slash && editable && (
        <SlashMenu
          state={slash}
          onChoose={(prefix) => {
            const view = viewRef.current;
            setSlash(null);
            if (view) replaceLineStartWith(view, prefix);
          }}
        />
      )}
      {menu && <ContextMenu items={menuItems()} x={menu.x} y={menu.y} onClose={closeMenu} />}
    </div>
  );
}
