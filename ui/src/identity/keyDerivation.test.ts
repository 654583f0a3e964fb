import { pbkdf2Sync } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { deriveMasterKeyV2 } from './deriveMasterKey';
import { ARGON2ID_DEFAULTS, generateKdfSalt, type KdfParams } from './kdfParams';
import { createVerificationBlob, verifyMasterKey } from './verification';

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');
const salt = Uint8Array.from({ length: 16 }, (_, i) => i);

describe('deriveMasterKeyV2', () => {
  // Expected keys computed with the system's native libsodium (crypto_pwhash, ALG_ARGON2ID13).
  it.each([
    { passphrase: 'correct horse battery staple', t: 2, m: 19456, key: '818259b6310026a8e0dbac5d2e6927abcfdb07b32258fac4f61b18b80f929085' },
    { passphrase: 'Grüße 🦊 Zürich', t: 3, m: 8192, key: '1f2e36de683f8bb203730530e1b3fa672ffa4f638be654186729c6e6c2bb2751' },
  ])('Argon2id matches native libsodium for "$passphrase" (m=$m, t=$t)', async ({ passphrase, t, m, key }) => {
    expect(hex(await deriveMasterKeyV2(passphrase, { algo: 'argon2id', salt, m, t, p: 1 }))).toBe(key);
  });

  it('PBKDF2-HMAC-SHA-256 uses the user id as salt and the given iterations', async () => {
    const userId = '11111111-2222-4333-8444-555555555555';
    for (const iterations of [100000, 1000]) {
      const params: KdfParams = { algo: 'pbkdf2_sha256', salt: new TextEncoder().encode(userId), iterations };
      const expected = pbkdf2Sync('an old passphrase', userId, iterations, 32, 'sha256');
      expect(hex(await deriveMasterKeyV2('an old passphrase', params))).toBe(expected.toString('hex'));
    }
  });

  it.each([
    { label: 'Argon2id without salt', params: { algo: 'argon2id', salt: null, ...ARGON2ID_DEFAULTS }, message: 'Argon2id requires a salt' },
    {
      label: 'Argon2id with empty salt',
      params: { algo: 'argon2id', salt: new Uint8Array(0), ...ARGON2ID_DEFAULTS },
      message: 'Argon2id requires a salt',
    },
    { label: 'PBKDF2 with zero iterations', params: { algo: 'pbkdf2_sha256', salt, iterations: 0 }, message: 'PBKDF2 requires iterations' },
    { label: 'PBKDF2 without salt', params: { algo: 'pbkdf2_sha256', salt: null, iterations: 10 }, message: 'PBKDF2 requires salt' },
  ] as { label: string; params: KdfParams; message: string }[])('$label fails with "$message"', async ({ params, message }) => {
    await expect(deriveMasterKeyV2('passphrase', params)).rejects.toThrow(message);
  });

  it('gives two accounts with the same passphrase different keys (fresh salts)', async () => {
    const [a, b] = [generateKdfSalt(), generateKdfSalt()];
    expect(a).toHaveLength(16);
    expect(hex(a)).not.toBe(hex(b));
    const costs = { m: 1024, t: 1, p: 1 };
    const keyA = await deriveMasterKeyV2('same words here', { algo: 'argon2id', salt: a, ...costs });
    const keyB = await deriveMasterKeyV2('same words here', { algo: 'argon2id', salt: b, ...costs });
    expect(hex(keyA)).not.toBe(hex(keyB));
  });
});

describe('key verification marker', () => {
  const key = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
  const otherKey = Uint8Array.from({ length: 32 }, (_, i) => 32 - i);

  it('opens only with the key that sealed it', async () => {
    const sealed = await createVerificationBlob(key);
    expect(await verifyMasterKey(sealed, key)).toBe(true);
    expect(await verifyMasterKey(sealed, otherKey)).toBe(false);
    // A fresh nonce every time: two blobs of the same key differ.
    expect((await createVerificationBlob(key)).nonce).not.toBe(sealed.nonce);
  });

  it.each([
    ['garbage base64', { ciphertext: '!!!', nonce: 'AAAA' }],
    ['missing fields', { ciphertext: undefined as unknown as string, nonce: undefined as unknown as string }],
  ])('answers false for %s instead of throwing', async (_label, payload) => {
    expect(await verifyMasterKey(payload, key)).toBe(false);
  });

  it('answers false for a payload that opens to some other text', async () => {
    const { encrypt, loadCipher } = await import('../store/cipher');
    await loadCipher();
    expect(await verifyMasterKey(encrypt('not the marker', key), key)).toBe(false);
  });
});
