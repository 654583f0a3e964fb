import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import fc from 'fast-check';
import type Sodium from 'libsodium-wrappers';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DECRYPTION_FAILED, decrypt, encrypt, loadCipher, readEntryContent, readEntryContents } from './cipher';

// The native side is compiled from a tiny C helper against the system libsodium.
const helperSource = fileURLToPath(new URL('./testing/nativeSecretbox.c', import.meta.url));
let workDir = '';
let helper = '';

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');
const key = Uint8Array.from({ length: 32 }, (_, i) => i * 7 + 1);
const otherKey = Uint8Array.from({ length: 32 }, (_, i) => 255 - i);

function nativeSeal(plaintext: Uint8Array, nonce: Uint8Array) {
  const out = execFileSync(helper, ['seal', hex(key), hex(nonce)], { input: plaintext }).toString();
  const [ciphertext, nonceB64] = out.split(' ');
  return { ciphertext, nonce: nonceB64 };
}

function nativeOpen(payload: { ciphertext: string; nonce: string }, withKey = key) {
  const run = spawnSync(helper, ['open', hex(withKey), payload.nonce, payload.ciphertext]);
  return { status: run.status, text: run.stdout.toString('utf8') };
}

beforeAll(async () => {
  workDir = mkdtempSync(join(tmpdir(), 'velliq-cipher-'));
  helper = join(workDir, 'native-secretbox');
  execFileSync('cc', ['-O1', '-o', helper, helperSource, '-lsodium']);
  await loadCipher();
});
afterAll(() => rmSync(workDir, { recursive: true, force: true }));

const TEXTS = [
  ['empty', ''],
  ['plain', 'hello'],
  ['emoji outside the BMP', '# Trip 🏔️🚵‍♀️\nday 2 😀'],
  ['markdown with tags', '# Meeting\n\n- [x] agenda #work/meetings\n\n```js\nconst a = 1;\n```\n'],
  ['long', 'ä'.repeat(5000)],
];

describe('entry cipher against native libsodium', () => {
  it.each(TEXTS)('%s: sealed natively opens here, sealed here opens natively', (_name, text) => {
    const nonce = crypto.getRandomValues(new Uint8Array(24));
    const fromNative = nativeSeal(new TextEncoder().encode(text), nonce);
    expect(decrypt(fromNative, key)).toBe(text);

    const fromHere = encrypt(text, key);
    expect(nativeOpen(fromHere)).toEqual({ status: 0, text });
    expect(nativeOpen(fromHere, otherKey).status).toBe(2);
  });

  it('has the stored layout: 16 + n bytes in padded base64, 32-character nonce without "="', () => {
    for (const [, text] of TEXTS) {
      const n = new TextEncoder().encode(text).length;
      const sealed = encrypt(text, key);
      expect(sealed.ciphertext).toHaveLength(4 * Math.ceil((16 + n) / 3));
      expect(sealed.nonce).toMatch(/^[A-Za-z0-9+/]{32}$/);
    }
    expect(encrypt('', key).ciphertext).toHaveLength(24);
  });

  it('never reuses a nonce: the same text sealed twice differs and both open', () => {
    const a = encrypt('same text', key);
    const b = encrypt('same text', key);
    expect(a.nonce).not.toBe(b.nonce);
    expect(a.ciphertext).not.toBe(b.ciphertext);
    expect([decrypt(a, key), decrypt(b, key)]).toEqual(['same text', 'same text']);
  });

  it('refuses opened bytes that are not UTF-8', () => {
    const sealed = nativeSeal(Uint8Array.of(0x61, 0xff, 0x62), new Uint8Array(24));
    expect(() => decrypt(sealed, key)).toThrow();
  });
});

describe('opening failures', () => {
  const good = () => encrypt('', key); // 16 bytes: ciphertext ends in "=="
  const swapFirst = (s: string) => (s[0] === 'A' ? 'B' : 'A') + s.slice(1);
  const cases: Array<[string, () => { ciphertext: string; nonce: string }, Uint8Array, RegExp | string]> = [
    ['first ciphertext character changed', () => ({ ...good(), ciphertext: swapFirst(good().ciphertext) }), key, DECRYPTION_FAILED],
    ['first nonce character changed', () => ({ ...good(), nonce: swapFirst(good().nonce) }), key, DECRYPTION_FAILED],
    ['wrong key', good, otherKey, DECRYPTION_FAILED],
    ['box shorter than the authenticator', () => ({ ...good(), ciphertext: 'AAAAAAAA' }), key, DECRYPTION_FAILED],
    ['trailing "=" removed', () => ({ ...good(), ciphertext: good().ciphertext.slice(0, -1) }), key, /not canonical base64/],
    ['padding removed entirely', () => ({ ...good(), ciphertext: good().ciphertext.slice(0, -2) }), key, /not canonical base64/],
    [
      'line break inside',
      () => ({ ...good(), ciphertext: `${good().ciphertext.slice(0, 8)}\n${good().ciphertext.slice(8)}` }),
      key,
      /not canonical base64/,
    ],
    ['"=" inside', () => ({ ...good(), ciphertext: `AAAA=AAA${good().ciphertext}` }), key, /not canonical base64/],
    ['three "=" at the end', () => ({ ...good(), ciphertext: `${good().ciphertext.slice(0, -3)}===` }), key, /not canonical base64/],
    ['a space in place of a character', () => ({ ...good(), ciphertext: ` ${good().ciphertext.slice(1)}` }), key, /not canonical base64/],
    ['URL-safe alphabet', () => ({ ...good(), nonce: `-_${good().nonce.slice(2)}` }), key, /not canonical base64/],
    ['non-zero unused bits', () => ({ ...good(), ciphertext: `${good().ciphertext.slice(0, -3)}B==` }), key, /not canonical base64/],
    ['nonce of 16 bytes', () => ({ ...good(), nonce: 'AAAAAAAAAAAAAAAAAAAAAA==' }), key, /nonce must be 24 bytes/],
    ['key of 31 bytes', good, key.slice(0, 31), /master key must be 32 bytes/],
  ];

  it.each(cases)('%s', (_name, payload, withKey, message) => {
    expect(() => decrypt(payload(), withKey)).toThrow(message);
  });

  it('opening many rows at once gives what opening each gives, or null where that throws, with the sealed text as a string or as its UTF-8 bytes', () => {
    const sealedRows = [
      ...TEXTS.map(([, text]) => nativeSeal(new TextEncoder().encode(text), crypto.getRandomValues(new Uint8Array(24)))),
      ...cases.map(([, payload]) => payload()),
      nativeSeal(Uint8Array.of(0x61, 0xff, 0x62), new Uint8Array(24)),
      encrypt('short, after the longest', key),
    ].map(({ ciphertext, nonce }) => ({ encrypted_blob: ciphertext, nonce }));
    const rows = [
      { encrypted_blob: '# Old *entry*', nonce: 'PLAINTEXT' },
      { encrypted_blob: '# Ält 😀 entry', nonce: 'PLAINTEXT' },
      // A multi-byte character in place of base64 letters: refused, never read as something else.
      { encrypted_blob: `${sealedRows[0].encrypted_blob.slice(0, -4)}A\u00c1=`, nonce: sealedRows[0].nonce },
      ...sealedRows,
    ];
    const asBytes = rows.map((row) => ({ ...row, encrypted_blob: new TextEncoder().encode(row.encrypted_blob) }));
    for (const withKey of [key, otherKey, key.slice(0, 31)]) {
      const one = rows.map((row) => {
        try {
          return readEntryContent(row, withKey);
        } catch {
          return null;
        }
      });
      expect(readEntryContents(rows, withKey)).toEqual(one);
      expect(readEntryContents(asBytes, withKey)).toEqual(one);
    }
    expect(readEntryContents(rows, key).filter((text) => text !== null)).toHaveLength(2 + TEXTS.length + 3);
  });
});

describe('sealing refusals and legacy rows', () => {
  it.each([
    ['a lone surrogate', 'broken \ud800 text', key, /cannot be encoded as UTF-8/],
    ['a key of 16 bytes', 'text', key.slice(0, 16), /master key must be 32 bytes/],
  ] as const)('refuses %s', (_name, text, withKey, message) => {
    expect(() => encrypt(text, withKey)).toThrow(message);
  });

  it('reads a PLAINTEXT row unchanged whatever the key, and decrypts every other row', () => {
    const legacy = { encrypted_blob: '# Old *entry*', nonce: 'PLAINTEXT' };
    expect(readEntryContent(legacy, key)).toBe('# Old *entry*');
    expect(readEntryContent(legacy, new Uint8Array(3))).toBe('# Old *entry*');
    const sealed = encrypt('new', key);
    expect(readEntryContent({ encrypted_blob: sealed.ciphertext, nonce: sealed.nonce }, key)).toBe('new');
    expect(() => readEntryContent({ encrypted_blob: sealed.ciphertext, nonce: sealed.nonce }, otherKey)).toThrow(DECRYPTION_FAILED);
  });
});

describe('sealing gives the bytes of the library call', () => {
  // The library as the cipher loaded it (the wrappers' own module, whichever way it is exported).
  async function wrappers(): Promise<typeof Sodium> {
    const module = (await import('libsodium-wrappers')) as unknown as { default?: typeof Sodium };
    return module.default ?? (module as unknown as typeof Sodium);
  }

  // The sealing it replaces: the wrapper's own call over the encoder's bytes.
  async function wrapperSeal(text: string, nonce: Uint8Array): Promise<string> {
    const sodium = await wrappers();
    return Buffer.from(sodium.crypto_secretbox_easy(new TextEncoder().encode(text), nonce, key)).toString('base64');
  }

  it.each([
    ...TEXTS,
    ...[0, 1, 2, 3, 4, 5].map((n) => [`${n} bytes after the authenticator`, 'x'.repeat(n)]),
    ['every code unit below 256', String.fromCharCode(...Array.from({ length: 256 }, (_, i) => i))],
    ['three-byte characters', '\u0800\uffff\ufeff\u20ac'],
    ['a well-formed pair at the end', 'end \ud83d\ude00'],
  ])('%s: the same stored text as the wrapper seals under the same nonce', async (_name, text) => {
    const sealed = encrypt(text, key);
    expect(sealed.ciphertext).toBe(await wrapperSeal(text, Buffer.from(sealed.nonce, 'base64')));
    expect(decrypt(sealed, key)).toBe(text);
  });

  it('on any UTF-16 text: refuses exactly the texts with a lone surrogate, and seals the rest as the wrapper does', async () => {
    await fc.assert(
      fc.asyncProperty(fc.string({ unit: 'binary', maxLength: 80 }), async (text) => {
        if (/\p{Cs}/u.test(text)) {
          expect(() => encrypt(text, key)).toThrow(/cannot be encoded as UTF-8/);
          return;
        }
        const sealed = encrypt(text, key);
        expect(sealed.ciphertext).toBe(await wrapperSeal(text, Buffer.from(sealed.nonce, 'base64')));
      }),
      { seed: 20261214, numRuns: 300 },
    );
  });
});
