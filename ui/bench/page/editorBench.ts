// Editor figures inside the desktop program (bundled as one script and run in
// the program's page, where the store talks to the host's SQL bridge): open a
// 1 MB entry in the entry pane, and the session's save at 10,000 entries.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { useAppStore } from '../../src/shell/appStore';
import { encrypt, loadCipher } from '../../src/store/cipher';
import { getDb } from '../../src/store/database';
import { updateEntryContent, updateEntryTags } from '../../src/store/entries';
import { extractTags } from '../../src/store/tags';
import { EntryPane } from '../../src/workspace/entry/EntryPane';
import { afterPaint, bigEntryText, fillEntries, percentile, SMALL_TEXT } from './editorBenchShared';

declare global {
  interface Window {
    velliqEditorBench: {
      prepare(count: number): Promise<string>;
      open(id: string): Promise<number>;
      saves(id: string, n: number): Promise<number[]>;
    };
    velliqEditorKeys: number[];
  }
}

const KEY = new Uint8Array(32).fill(5);

window.velliqEditorKeys = [];
window.velliqEditorBench = {
  async prepare(count) {
    const db = await getDb();
    await loadCipher();
    useAppStore.getState().setMasterKey(KEY);
    useAppStore.getState().setDbReady(true);
    return fillEntries(db, count, KEY, encrypt);
  },
  async open(id) {
    document.body.innerHTML = '<div id="bench-root" style="position:fixed;inset:0"></div>';
    const started = performance.now();
    createRoot(document.getElementById('bench-root')!).render(
      createElement(EntryPane, { entryId: id, section: 'notes', onClearSelection: () => {} }),
    );
    while (!document.querySelector(`[data-entry-id="${id}"] .cm-content`)) await new Promise((r) => setTimeout(r, 1));
    await afterPaint();
    const ms = performance.now() - started;
    // Keystroke-to-paint: from the key event to the frame after the editor drew it.
    document.addEventListener(
      'keydown',
      (event) => {
        const at = event.timeStamp;
        void afterPaint().then(() => window.velliqEditorKeys.push(performance.now() - at));
      },
      true,
    );
    return ms;
  },
  async saves(id, n) {
    const times: number[] = [];
    for (let i = 0; i < n; i++) {
      const text = `${SMALL_TEXT}\nrevision ${i}`;
      const started = performance.now();
      await updateEntryContent(id, text, KEY);
      await updateEntryTags(id, extractTags(text));
      times.push(performance.now() - started);
    }
    return times;
  },
};
export { bigEntryText, percentile };
