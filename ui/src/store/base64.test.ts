import { describe, expect, it } from 'vitest';
import { base64ToBytes, bytesToBase64 } from './base64';

const randomBytes = (n: number) => {
  const bytes = new Uint8Array(n);
  for (let i = 0; i < n; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(n, i + 65536)));
  return bytes;
};

describe('base64 agrees with the platform encoder', () => {
  it.each([0, 1, 2, 3, 4, 5, 16, 17, 18, 24, 3 * 8192 - 1, 3 * 8192 + 1, 1_000_003])('%i bytes round-trip', (n) => {
    const bytes = randomBytes(n);
    const text = bytesToBase64(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    // Compared as buffers: element-wise equality of a megabyte is slow.
    expect(Buffer.from(base64ToBytes(text)!).equals(Buffer.from(bytes))).toBe(true);
  });

  it('encodes every byte value in every position of a group', () => {
    const all = Uint8Array.from({ length: 256 * 3 }, (_, i) => (i * 7) % 256);
    for (const n of [all.length, all.length - 1, all.length - 2]) {
      const part = all.subarray(0, n);
      expect(bytesToBase64(part)).toBe(Buffer.from(part).toString('base64'));
    }
  });
});

describe('base64 refuses every non-canonical form', () => {
  it.each([
    ['length not a multiple of four', 'QUJD='],
    ['padding dropped', 'QQ'],
    ['one "=" where two are due', 'QQ='],
    ['three "="', 'Q==='],
    ['all padding', '===='],
    ['"=" inside the text', 'QQ==QUJD'],
    ['"=" before the last group ends', 'QU=D'],
    ['line break', 'QUJD\nQUJD'],
    ['space', 'QUJ D'],
    ['URL-safe alphabet', 'ab-_'],
    ['a character beyond ASCII', 'QUJ\u00e9'],
    ['a character beyond one byte', 'QUJ\u0141'],
    ['non-zero bits before "=="', 'QR=='],
    ['non-zero bits before "="', 'QUK='],
  ])('%s', (_name, text) => {
    expect(base64ToBytes(text)).toBeNull();
  });
});
