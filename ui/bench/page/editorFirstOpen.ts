// The editor's first open in a fresh page, bundled as one script: the app's
// warm-up (or none), then a view with the app's live-preview setup over a
// long document, timed to its first paint, then a second view over the same
// document in the same page as the warm reference.
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { editorExtensions } from '../../src/workspace/editor/editorExtensions';
import { warmUpEditorWhenIdle } from '../../src/workspace/editor/editorWarmUp';
import { afterPaint } from './editorBenchShared';

declare global {
  interface Window {
    velliqFirstOpen: {
      warmUp(): Promise<number>;
      open(text: string): Promise<{ ms: number; built: number }>;
    };
  }
}

window.velliqFirstOpen = {
  /** Runs the app's warm-up; resolves with its ms from the call to done (idle waits included). */
  async warmUp() {
    const started = performance.now();
    await warmUpEditorWhenIdle();
    return performance.now() - started;
  },
  /** Mounts the app's editor over `text`, resolves with the ms to the view built and to its first paint, then drops it. */
  async open(text) {
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column;background:#fff';
    document.body.appendChild(host);
    const started = performance.now();
    const view = new EditorView({
      parent: host,
      state: EditorState.create({
        doc: text,
        extensions: [
          editorExtensions({ mode: 'simple', lineNumbers: false, textWrap: true, editable: true, listener: [] }),
          EditorView.theme({ '&': { height: '100%' } }),
        ],
      }),
    });
    const built = performance.now() - started;
    await afterPaint();
    const ms = performance.now() - started;
    view.destroy();
    host.remove();
    return { ms, built };
  },
};
