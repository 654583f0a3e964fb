// Editor figures inside the desktop program (bundled as one script and run in
// the program's page, where the store talks to the host's SQL bridge): open a
// 1 MB entry in the entry pane (after the warm-up the app's entry slot runs
// once the pane's code is loaded), and the session's save at 10,000 entries,
// with a bare write of the same row as the same-run reference.
import { createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { useAppStore } from '../../src/shell/appStore';
import { encrypt, loadCipher } from '../../src/store/cipher';
import { getDb } from '../../src/store/database';
import { saveEntryText } from '../../src/store/entries';
import { extractTags } from '../../src/store/tags';
import { EntryPane, warmUpEditorWhenIdle } from '../../src/workspace/entry/EntryPane';
import { afterPaint, bigEntryText, fillEntries, percentile, SMALL_TEXT } from './editorBenchShared';
import './editorReference';

declare global {
  interface Window {
    velliqEditorBench: {
      prepare(count: number): Promise<string>;
      open(id: string): Promise<number>;
      close(): void;
      saves(id: string, n: number): Promise<number[]>;
      bareSaves(id: string, n: number): Promise<number[]>;
    };
  }
}

const KEY = new Uint8Array(32).fill(5);
let root: Root | null = null;

window.velliqEditorBench = {
  async prepare(count) {
    const db = await getDb();
    await loadCipher();
    useAppStore.getState().setMasterKey(KEY);
    useAppStore.getState().setDbReady(true);
    const id = await fillEntries(db, count, KEY, encrypt);
    // As in the app, where the pane's code arriving starts the same warm-up.
    await warmUpEditorWhenIdle();
    return id;
  },
  async open(id) {
    document.body.innerHTML = '<div id="bench-root" style="position:fixed;inset:0"></div>';
    const started = performance.now();
    root = createRoot(document.getElementById('bench-root')!);
    root.render(createElement(EntryPane, { entryId: id, section: 'notes', onClearSelection: () => {} }));
    while (!document.querySelector(`[data-entry-id="${id}"] .cm-content`)) await new Promise((r) => setTimeout(r, 1));
    await afterPaint();
    return performance.now() - started;
  },
  close() {
    root?.unmount();
    root = null;
  },
  /** The session's save: seal, store the text and its tag rows as one unit. */
  async saves(id, n) {
    const times: number[] = [];
    for (let i = 0; i < n; i++) {
      const text = `${SMALL_TEXT}\nrevision ${i}`;
      const started = performance.now();
      await saveEntryText(id, text, extractTags(text), KEY);
      times.push(performance.now() - started);
    }
    return times;
  },
  /** The reference: one plain UPDATE of the same row with an already sealed text of the same size. */
  async bareSaves(id, n) {
    const db = await getDb();
    const sealed = encrypt(`${SMALL_TEXT}\nrevision 0`, KEY);
    const times: number[] = [];
    for (let i = 0; i < n; i++) {
      const started = performance.now();
      await db.runAsync('UPDATE entries SET encrypted_blob = ?, nonce = ?, updated_at = ? WHERE id = ?', [
        sealed.ciphertext,
        sealed.nonce,
        new Date().toISOString(),
        id,
      ]);
      times.push(performance.now() - started);
    }
    return times;
  },
};
export { bigEntryText, percentile };
