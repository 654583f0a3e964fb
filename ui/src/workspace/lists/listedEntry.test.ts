import { beforeAll, describe, expect, it } from 'vitest';
import { encrypt, loadCipher } from '../../store/cipher';
import type { EntryRow } from '../../store/entries';
import { toListedEntries } from './listedEntry';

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
