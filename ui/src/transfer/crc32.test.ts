import { describe, expect, it } from 'vitest';
import { Crc32 } from './crc32';

describe('Crc32', () => {
  it.each([
    ['', 0],
    ['a', 0xe8b7be43],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ])('%j has the standard checksum, whole or fed in uneven pieces', (input, expected) => {
    const bytes = new TextEncoder().encode(input);
    const whole = new Crc32();
    whole.update(bytes);
    expect(whole.value).toBe(expected);
    const pieces = new Crc32();
    for (let i = 0; i < bytes.length; i += 3) pieces.update(bytes.subarray(i, i + 3));
    expect(pieces.value).toBe(expected);
  });
});
