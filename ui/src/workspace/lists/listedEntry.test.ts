import { beforeAll, describe, expect, it } from 'vitest';
import { encrypt, loadCipher } from '../../store/cipher';
import type { EntryRow } from '../../store/entries';
import { rememberOpenedText, toListedEntries } from './listedEntry';

const KEY = new Uint8Array(32).fill(3);
const OTHER_KEY = new Uint8Array(32).fill(4);

function row(id: string, text: string, key = KEY): EntryRow {
  const sealed = encrypt(text, key);
  return { id, encrypted_blob: sealed.ciphertext, nonce: sealed.nonce } as EntryRow;
}

beforeAll(() => loadCipher());

describe('listed entries reuse an opened text only while its sealed form is the same', () => {
  it.each([
    ['the same row again', (r: EntryRow) => r, KEY, '# first'],
    ['a new save of the row', (r: EntryRow) => row(r.id, '# second'), KEY, '# second'],
    ['another text under the old nonce', (r: EntryRow) => ({ ...row(r.id, '# forged'), nonce: r.nonce }), KEY, ''],
    ['a different key', (r: EntryRow) => r, OTHER_KEY, ''],
    ['a legacy clear-text row', (r: EntryRow) => ({ ...r, encrypted_blob: '# plain', nonce: 'PLAINTEXT' }), KEY, '# plain'],
  ])('%s', (_name, next, key, expected) => {
    const first = row(`e-${_name}`, '# first');
    expect(toListedEntries([first], KEY)[0].content).toBe('# first');
    expect(toListedEntries([next(first)], key)[0].content).toBe(expected);
  });
});

describe('a text remembered at its save is listed for exactly the sealed form written', () => {
  // The remembered blob is not real ciphertext: listing its text proves the
  // row was not opened again; any other sealed form must still be opened.
  it.each([
    ['the row as saved', (r: EntryRow) => r, KEY, '# saved'],
    ['the same blob under another nonce', (r: EntryRow) => ({ ...r, nonce: row(r.id, '').nonce }), KEY, ''],
    ['a later save of the row', (r: EntryRow) => row(r.id, '# later'), KEY, '# later'],
    ['the saved row under another key', (r: EntryRow) => r, OTHER_KEY, ''],
  ])('%s', (name, next, key, expected) => {
    const saved = { id: `saved-${name}`, encrypted_blob: 'c2VhbGVk', nonce: row('n', '').nonce } as EntryRow;
    rememberOpenedText(saved.id, saved.encrypted_blob, saved.nonce, KEY, '# saved');
    expect(toListedEntries([next(saved)], key)[0].content).toBe(expected);
  });
});
