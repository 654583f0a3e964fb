// Same-run references for the editor figures, bundled as one script and run in
// the page being measured: a bare CodeMirror view (optionally with the same
// Markdown parser) over the same document, a plain text area, and a
// key-latency recorder shared by the real editor and the references.
import { markdown } from '@codemirror/lang-markdown';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterPaint } from './editorBenchShared';

declare global {
  interface Window {
    velliqEditorReference: {
      mountBare(text: string, withMarkdown: boolean): Promise<number>;
      mountTextarea(): void;
      unmountBare(): void;
      recordKeys(): void;
      takeKeys(): number[];
    };
  }
}

let bare: { view: EditorView | null; host: HTMLElement } | null = null;
let keys: number[] = [];
let recording = false;

window.velliqEditorReference = {
  /** Mounts a bare editor over the page with the cursor mid-document; resolves with the ms to its first paint. */
  async mountBare(text, withMarkdown) {
    window.velliqEditorReference.unmountBare();
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;display:flex;flex-direction:column';
    document.body.appendChild(host);
    const started = performance.now();
    const view = new EditorView({
      parent: host,
      state: EditorState.create({
        doc: text,
        extensions: [EditorView.lineWrapping, withMarkdown ? markdown() : [], EditorView.theme({ '&': { height: '100%' } })],
      }),
    });
    await afterPaint();
    const ms = performance.now() - started;
    bare = { view, host };
    view.focus();
    view.dispatch({ selection: EditorSelection.cursor(Math.floor(text.length / 2)), scrollIntoView: true });
    // Typing starts once the parse that follows opening has had time to settle, as in the app.
    await new Promise((r) => setTimeout(r, 1500));
    return ms;
  },
  /** Mounts a focused plain text area over the page: the floor of the key-to-paint method (waiting for the next frame). */
  mountTextarea() {
    window.velliqEditorReference.unmountBare();
    const host = document.createElement('textarea');
    host.className = 'velliq-bench-textarea';
    host.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff';
    document.body.appendChild(host);
    host.focus();
    bare = { view: null, host };
  },
  unmountBare() {
    bare?.view?.destroy();
    bare?.host.remove();
    bare = null;
  },
  /** Starts a fresh list of key-to-paint latencies: from each key event to the frame drawn after it. */
  recordKeys() {
    keys = [];
    if (recording) return;
    recording = true;
    document.addEventListener(
      'keydown',
      (event) => {
        const at = event.timeStamp;
        void afterPaint().then(() => keys.push(performance.now() - at));
      },
      true,
    );
  },
  takeKeys() {
    return keys;
  },
};
