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
import { getEntryById as readRow, saveEntryText } from '../../src/store/entries';
import { extractTags } from '../../src/store/tags';
import { EntryPane, warmUpEditorWhenIdle } from '../../src/workspace/entry/EntryPane';
import { appSessionRepository } from '../../src/workspace/entry/useEntry';
import { toListedEntries } from '../../src/workspace/lists/listedEntry';
import { afterPaint, bigEntryText, fillEntries, percentile, SMALL_TEXT } from './editorBenchShared';
import './editorReference';

declare global {
  interface Window {
    velliqEditorBench: {
      prepare(count: number): Promise<string>;
      open(id: string, listed?: boolean): Promise<{ ms: number; phases: Record<string, number> }>;
      close(): void;
      saves(id: string, n: number): Promise<number[]>;
      bareSaves(id: string, n: number): Promise<number[]>;
      rowReads(id: string, n: number): Promise<Record<string, number>>;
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
  async open(id, listed = true) {
    // As in the app, the list has opened the entry for its row; `listed` false
    // leaves only an opening under another key, which the session must not use.
    const row = await readRow(id);
    if (row) toListedEntries([row], listed ? KEY : new Uint8Array(KEY));
    document.body.innerHTML = '<div id="bench-root" style="position:fixed;inset:0"></div>';
    // Where the open's time goes: the session's row read and decrypt are timed in place.
    const phases: Record<string, number> = {};
    const { getEntryById, getEntryKnowingSealedText, readEntryContent } = appSessionRepository;
    appSessionRepository.getEntryById = async (entryId) => {
      phases['row read from'] = performance.now() - started;
      const row = await getEntryById(entryId);
      phases['row read to'] = performance.now() - started;
      return row;
    };
    appSessionRepository.getEntryKnowingSealedText = async (entryId, known) => {
      phases['row check from'] = performance.now() - started;
      const row = await getEntryKnowingSealedText(entryId, known);
      phases['row check to'] = performance.now() - started;
      return row;
    };
    appSessionRepository.readEntryContent = (row, key) => {
      const from = performance.now();
      const text = readEntryContent(row, key);
      phases['decrypt to'] = performance.now() - started;
      phases.decrypt = performance.now() - from;
      return text;
    };
    const started = performance.now();
    try {
      root = createRoot(document.getElementById('bench-root')!);
      root.render(createElement(EntryPane, { entryId: id, section: 'notes', onClearSelection: () => {} }));
      while (!document.querySelector(`[data-entry-id="${id}"] .cm-content`)) await new Promise((r) => setTimeout(r, 1));
      phases['editor in page'] = performance.now() - started;
      await afterPaint();
      return { ms: performance.now() - started, phases };
    } finally {
      appSessionRepository.getEntryById = getEntryById;
      appSessionRepository.getEntryKnowingSealedText = getEntryKnowingSealedText;
      appSessionRepository.readEntryContent = readEntryContent;
    }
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
  /**
   * Same-run references for the open's row check, medians of `n`: the
   * entry's whole row read through the store (what the desktop open does),
   * the same read without the sealed text (the round trip alone), and
   * parsing a JSON answer of the same size in the page.
   */
  async rowReads(id, n) {
    const db = await getDb();
    const median = (times: number[]) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
    const timed = async (work: () => Promise<unknown> | unknown) => {
      const times: number[] = [];
      for (let i = 0; i < n; i++) {
        const started = performance.now();
        await work();
        times.push(performance.now() - started);
      }
      return median(times);
    };
    const row = await readRow(id);
    const answer = JSON.stringify([row]);
    return {
      'whole row': await timed(() => readRow(id)),
      'row without sealed text': await timed(() => db.getFirstAsync('SELECT id, nonce, updated_at FROM entries WHERE id = ?', [id])),
      'JSON.parse of the answer': await timed(() => JSON.parse(answer)),
      'answer chars': answer.length,
    };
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
