import { describe, expect, it } from 'vitest';
import { base64ToBytesStrict, masterKeyToRecoveryPhrase, recoveryPhraseToMasterKey } from './recoveryPhrase';

const key = Uint8Array.from({ length: 32 }, (_, i) => (i * 37 + 11) & 0xff);

describe('recovery phrase', () => {
  it('is 44 characters ending in "=" and converts back to the same bytes', () => {
    const phrase = masterKeyToRecoveryPhrase(key);
    expect(phrase).toHaveLength(44);
    expect(phrase.endsWith('=')).toBe(true);
    expect(phrase).toBe(Buffer.from(key).toString('base64'));
    expect(recoveryPhraseToMasterKey(phrase)).toEqual(key);
  });

  it.each([
    ['48-character text (36 bytes)', Buffer.alloc(36, 7).toString('base64'), /Invalid recovery key: expected 32 bytes, got 36/],
    ['empty text', '', /Invalid recovery key: expected 32 bytes, got 0/],
    ['43 characters (missing padding)', Buffer.from(key).toString('base64').slice(0, 43), /Invalid base64/],
    ['URL-safe alphabet', Buffer.from(new Uint8Array(32).fill(0xfb)).toString('base64url') + '=', /Invalid base64/],
    [
      'line feed inside',
      Buffer.from(key)
        .toString('base64')
        .replace(/^(.{10})/, '$1\n'),
      /Invalid base64/,
    ],
    ['trailing space', Buffer.from(key).toString('base64') + ' ', /Invalid base64/],
  ])('refuses %s', (_label, text, message) => {
    expect(() => recoveryPhraseToMasterKey(text)).toThrow(message);
  });

  it('refuses non-canonical padding bits so one phrase means one key', () => {
    // "AB==" decodes like "AA==" in lenient decoders; the low bits under "==" must be zero.
    expect(() => base64ToBytesStrict('AB==')).toThrow(/Invalid base64/);
    expect(() => base64ToBytesStrict('AAB=')).toThrow(/Invalid base64/);
    expect(base64ToBytesStrict('AQ==')).toEqual(Uint8Array.of(1));
  });
});
