import { ensureSyntaxTree } from '@codemirror/language';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { editorExtensions } from './editorExtensions';

// A section touching the live preview's common marks. Its code block names no
// language: a named one would fetch a grammar nobody asked for.
const SECTION =
  '## Section\n\nSome **bold**, *emphasis*, `code`, a [link](https://example.org) and #tag.\n\n- [ ] a task\n- an item\n\n> a quote\n\n```\nplain code\n```\n\n';
// About 40 KB in 4,000 lines. The loops an open runs once per line or block
// (splitting the text into lines, the Markdown parse, building its tree) must
// run this often before the engine compiles them to fast code; a short note
// leaves them cold, and the first long entry opened then paid for that.
const SAMPLE = `# Title\n\n${SECTION.repeat(300)}`;
// The parse of the whole sample may take this long at most.
const PARSE_BUDGET_MS = 200;

// How long the warm-up waits for an idle moment at most.
const IDLE_TIMEOUT_MS = 2000;

let warmUp: Promise<void> | null = null;
let editorMade = false;

/** Records that a real editor was made: a warm-up after that would only cost. */
export function noteEditorMade(): void {
  editorMade = true;
}

function whenIdle(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => resolve(), { timeout: IDLE_TIMEOUT_MS });
    else setTimeout(resolve, 200);
  });
}

function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/**
 * Once per page, when the browser is idle, makes one hidden editor with the
 * live-preview setup over a 40 KB sample, lets it draw one frame, parses the
 * whole sample in a later idle moment and drops it. The first entry a user
 * opens then no longer pays for the editor's first use on top of its own
 * (the editor's styles mounted into the page, its per-line and per-block
 * code compiled and optimised), which made a first open of a long entry
 * about twice as slow as the next.
 * Skipped once a real editor exists. The hidden editor is off screen,
 * hidden from assistive technology, never focused and never in the page for
 * longer than one frame. Resolves when done; never rejects.
 */
export function warmUpEditorWhenIdle(): Promise<void> {
  warmUp ??= whenIdle().then(async () => {
    if (editorMade || typeof document === 'undefined') return;
    const host = document.createElement('div');
    host.setAttribute('aria-hidden', 'true');
    host.inert = true;
    host.style.cssText =
      'position:fixed;left:-10000px;top:0;width:640px;height:240px;visibility:hidden;pointer-events:none;overflow:hidden';
    document.body.appendChild(host);
    let view: EditorView | null = null;
    try {
      view = new EditorView({
        parent: host,
        state: EditorState.create({
          doc: SAMPLE,
          extensions: editorExtensions({ mode: 'simple', lineNumbers: false, textWrap: true, editable: true, listener: [] }),
        }),
      });
      await afterNextFrame();
      const { state } = view;
      view.destroy();
      view = null;
      host.remove();
      // The view parsed only what its first frame needed; the rest, as a long entry's, in a later idle moment.
      await whenIdle();
      if (!editorMade) ensureSyntaxTree(state, state.doc.length, PARSE_BUDGET_MS);
    } catch (error) {
      console.error('[editor] warm-up failed:', error);
    } finally {
      view?.destroy();
      host.remove();
    }
  });
  return warmUp;
}
