import { ensureSyntaxTree } from '@codemirror/language';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { isUserWaiting, whenUserNotWaiting } from '../../platform/userWaiting';
import { editorExtensions } from './editorExtensions';

// The letters, digits and common signs, written in every style the live preview
// draws on its first screen (three heading sizes, plain, bold, italic, inline
// code, a quote, a tag chip, a task and a code block). Drawing them once
// fills the engine's glyph cache at each size and weight; before, the first
// entry opened drew all of them for the first time, which took longer than
// the rest of its first frame.
const GLYPHS = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,;:!?'()-/";
const FIRST_SCREEN = `# ${GLYPHS}\n\n## ${GLYPHS}\n\n### ${GLYPHS}\n\n${GLYPHS}\n\n**${GLYPHS}** *${GLYPHS}* \`${GLYPHS}\`\n\n> ${GLYPHS}\n\n- [ ] #tag ${GLYPHS}\n\n\`\`\`\n${GLYPHS}\n\`\`\`\n\n`;
// A section touching the live preview's common marks. Its code block names no
// language: a named one would fetch a grammar nobody asked for.
const SECTION =
  '## Section\n\nSome **bold**, *emphasis*, `code`, a [link](https://example.org) and #tag.\n\n- [ ] a task\n- an item\n\n> a quote\n\n```\nplain code\n```\n\n';
// About 40 KB in 4,000 lines. The loops an open runs once per line or block
// (splitting the text into lines, the Markdown parse, building its tree) must
// run this often before the engine compiles them to fast code; a short note
// leaves them cold, and the first long entry opened then paid for that.
const SAMPLE = `${FIRST_SCREEN}${SECTION.repeat(300)}`;
/**
 * The warm-up editor's place: over the whole window, so that it is really
 * painted (a hidden or off-screen element is laid out but never painted),
 * at an opacity of at most a quarter of one colour step (255 × 0.001), so
 * that no drawn pixel changes, and taking no pointer input.
 */
export const WARM_UP_HOST_STYLE = 'position:fixed;inset:0;opacity:0.001;pointer-events:none;overflow:hidden;contain:strict';
// The sample is parsed in slices this long, each in its own idle moment, so a
// click landing meanwhile waits for one slice at most.
const PARSE_SLICE_MS = 25;

// How long the warm-up waits for an idle moment at most.
const IDLE_TIMEOUT_MS = 2000;

/** The performance mark the warm-up leaves when it has ended, done or given up: a test or a benchmark can wait for it. */
export const WARM_UP_ENDED_MARK = 'velliq:editor warm-up ended';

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

/** An idle moment with no entry being opened: the warm-up never takes time from an open under way. */
async function whenIdleAndNoOneWaits(): Promise<void> {
  await whenIdle();
  while (isUserWaiting()) {
    await whenUserNotWaiting();
    await whenIdle();
  }
}

function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/**
 * Once per page, when the browser is idle, makes one hidden editor with the
 * live-preview setup over a 40 KB sample, lets it draw one frame, drops it
 * and parses the whole sample in short idle slices. The first entry a user
 * opens then no longer pays for the editor's first use on top of its own
 * (the editor's styles mounted into the page, its per-line and per-block
 * code compiled and optimised), which made a first open of a long entry
 * about twice as slow as the next.
 * Skipped once a real editor exists. The hidden editor changes no pixel
 * (see `WARM_UP_HOST_STYLE`), takes no pointer or keyboard input, is hidden
 * from assistive technology, never focused and never in the page for longer
 * than one frame. Each step waits for an idle moment in which no entry is
 * being opened (see `holdBackgroundWork`). Resolves when done and then
 * leaves `WARM_UP_ENDED_MARK`; never rejects.
 */
export function warmUpEditorWhenIdle(): Promise<void> {
  warmUp ??= whenIdleAndNoOneWaits()
    .then(async () => {
      if (editorMade || typeof document === 'undefined') return;
      const host = document.createElement('div');
      host.setAttribute('aria-hidden', 'true');
      host.inert = true;
      host.style.cssText = WARM_UP_HOST_STYLE;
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
        // The view parsed only what its first frame needed; the rest as a long entry's, in idle moments.
        // Each call goes on with the same parse.
        do await whenIdleAndNoOneWaits();
        while (!editorMade && !ensureSyntaxTree(state, state.doc.length, PARSE_SLICE_MS));
      } catch (error) {
        console.error('[editor] warm-up failed:', error);
      } finally {
        view?.destroy();
        host.remove();
      }
    })
    .finally(() => performance.mark?.(WARM_UP_ENDED_MARK));
  return warmUp;
}
