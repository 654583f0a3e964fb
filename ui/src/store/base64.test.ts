import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { base64BytesDecodedLength, decodeCanonicalBase64, decodeCanonicalBase64BytesInto, encodeStandardBase64 } from './base64';

const bytes = (...values: number[]) => Uint8Array.from(values);

/** The same text decoded from its UTF-8 bytes, as a database hands a stored text over. */
function decodeFromUtf8(text: string): Uint8Array | null {
  const utf8 = new TextEncoder().encode(text);
  const size = base64BytesDecodedLength(utf8);
  if (size < 0) return null;
  // Decoded into the middle of a larger buffer, as the bulk open does.
  const target = new Uint8Array(size + 8);
  const written = decodeCanonicalBase64BytesInto(utf8, target, 4, size);
  return written === size ? target.slice(4, 4 + size) : null;
}

describe('canonical base64', () => {
  it.each([
    ['empty', '', bytes()],
    ['one byte', 'AA==', bytes(0)],
    ['two bytes', '//8=', bytes(255, 255)],
    ['three bytes', 'AQID', bytes(1, 2, 3)],
    ['four bytes', '+/+/+w==', bytes(251, 255, 191, 251)],
  ])('decodes %s', (_name, text, expected) => {
    expect(decodeCanonicalBase64(text)).toEqual(expected);
    expect(decodeFromUtf8(text)).toEqual(expected);
    expect(encodeStandardBase64(expected)).toBe(text);
  });

  it.each([
    ['a length not a multiple of four', 'AQI'],
    ['missing padding', 'AA'],
    ['one "=" short', 'AA='],
    ['padding in the middle', 'AA==AQID'],
    ['three "="', 'A==='],
    ['"=" before the last group ends', 'QU=D'],
    ['only padding', '===='],
    ['a line break', 'AQID\nAQID'],
    ['a space', 'AQI D'],
    ['the URL-safe alphabet', '-_8='],
    ['non-zero unused bits after one byte', 'AB=='],
    ['non-zero unused bits after two bytes', '//9='],
    ['a character beyond ASCII', 'AQI\u00e9'],
    ['a character that wraps to "A" in the low byte', 'AQI\u0141'],
    ['a two-byte character in place of two letters', 'AQ\u00c1'],
    ['a four-byte character in place of four letters', 'AQID\u{1F600}'],
  ])('refuses %s', (_name, text) => {
    expect(decodeCanonicalBase64(text)).toBeNull();
    expect(decodeFromUtf8(text)).toBeNull();
  });

  it('agrees with the platform codec on any bytes, and refuses any change to a character', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 200 }), fc.nat(), fc.integer({ min: 0, max: 0xffff }), (data, at, code) => {
        const text = encodeStandardBase64(data);
        expect(text).toBe(Buffer.from(data).toString('base64'));
        expect(decodeCanonicalBase64(text)).toEqual(data);
        expect(decodeFromUtf8(text)).toEqual(data);
        if (text.length === 0) return;
        const i = at % text.length;
        const changed = text.slice(0, i) + String.fromCharCode(code) + text.slice(i + 1);
        const decoded = decodeCanonicalBase64(changed);
        // Lone surrogates have no UTF-8 form; a stored text never holds one.
        if (!/\p{Cs}/u.test(changed)) expect(decodeFromUtf8(changed)).toEqual(decoded);
        // A change either is refused or decodes to exactly what Node decodes and re-encodes to itself.
        if (decoded) expect(Buffer.from(decoded).toString('base64')).toBe(changed);
      }),
      { seed: 20261214, numRuns: 500 },
    );
  });
});

describe('long texts', () => {
  const randomBytes = (n: number) => {
    const data = new Uint8Array(n);
    for (let i = 0; i < n; i += 65536) crypto.getRandomValues(data.subarray(i, Math.min(n, i + 65536)));
    return data;
  };

  // Lengths around the encoder's internal chunking and a megabyte-sized entry.
  it.each([3 * 8192 - 1, 3 * 8192 + 1, 1_000_003])('%i bytes round-trip as the platform codes them', (n) => {
    const data = randomBytes(n);
    const text = encodeStandardBase64(data);
    expect(text).toBe(Buffer.from(data).toString('base64'));
    // Compared as buffers: element-wise equality of a megabyte is slow.
    expect(Buffer.from(decodeCanonicalBase64(text)!).equals(Buffer.from(data))).toBe(true);
  });
});
