import { syntaxTree } from '@codemirror/language';
import type { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';

const OPENABLE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/**
 * True for the only link targets a click may open: absolute http, https and
 * mailto addresses. Everything else (javascript:, file:, the program's own
 * pages, relative paths) is refused.
 */
export function isOpenableLink(target: string): boolean {
  try {
    const url = new URL(target.trim());
    if (!OPENABLE_SCHEMES.has(url.protocol)) return false;
    return url.protocol === 'mailto:' ? url.pathname !== '' : url.hostname !== '';
  } catch {
    return false;
  }
}

/**
 * The link target at a document position: inside a Link the text between
 * "](" and the next ")", inside an Autolink its text without the angle
 * brackets, on a URL its text. Null when the position is in no link.
 */
export function linkTargetAt(state: EditorState, pos: number): string | null {
  for (let node: ReturnType<typeof syntaxTree>['topNode'] | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    const text = state.sliceDoc(node.from, node.to);
    if (node.name === 'Link') {
      const open = text.indexOf('](');
      if (open < 0) continue;
      const close = text.indexOf(')', open + 2);
      return text.slice(open + 2, close < 0 ? undefined : close);
    }
    if (node.name === 'Autolink') return text.replace(/^</, '').replace(/>$/, '');
    if (node.name === 'URL') return text;
  }
  return null;
}

/**
 * Ctrl or Cmd with a mouse press on a link opens its target in a new window
 * without opener or referrer, but only for the schemes `isOpenableLink`
 * allows. The press is consumed whenever a link target was found.
 */
export const openLinkOnModifierClick = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null) return false;
    const target = linkTargetAt(view.state, pos);
    if (target === null) return false;
    event.preventDefault();
    if (isOpenableLink(target)) {
      try {
        window.open(target.trim(), '_blank', 'noopener,noreferrer');
      } catch {
        // A refused window is no error the user can act on.
      }
    }
    return true;
  },
});
