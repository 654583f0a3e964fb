import { describe, expect, it } from 'vitest';
import {
  RECORD_INCONSISTENT_MESSAGE,
  RECORD_TOO_NEW_MESSAGE,
  formatKdfSalt,
  interpretVerificationRow,
  readKdfSalt,
} from './verificationRecord';

const salt = Uint8Array.from([0x00, 0x0f, 0xa0, 0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
const USER = '0b6f1c8e-1111-4222-8333-944445555666';

describe('readKdfSalt', () => {
  it.each([
    ['lower-case hex text', '\\x000fa0ff0102030405060708090a0b0c', salt],
    ['upper-case prefix and digits', '\\X000FA0FF0102030405060708090A0B0C', salt],
    ['base64 text', Buffer.from(salt).toString('base64'), salt],
    ['byte array', salt, salt],
    ['array of byte values', Array.from(salt), salt],
    ['odd number of hex digits', '\\x000fa', null],
    ['a pair that is not hex', '\\x00zz', null],
    ['empty hex', '\\x', null],
    ['non-canonical base64', 'AAAA AAAA', null],
    ['a number', 42, null],
    ['null', null, null],
  ])('%s', (_label, value, expected) => {
    expect(readKdfSalt(value)).toEqual(expected);
  });

  it('writes "\\x" and lower-case hex that reads back to the same bytes', () => {
    expect(formatKdfSalt(salt)).toBe('\\x000fa0ff0102030405060708090a0b0c');
    expect(readKdfSalt(formatKdfSalt(salt))).toEqual(salt);
  });
});

describe('interpretVerificationRow', () => {
  const sealed = { encrypted_blob: 'blob', nonce: 'nonce' };
  it.each([
    {
      label: 'argon2id with hex salt and partial params',
      row: { ...sealed, kdf_algo: 'argon2id', kdf_salt: formatKdfSalt(salt), kdf_params: { m: 65536 } },
      expected: { mode: 'returning', params: { algo: 'argon2id', salt, m: 65536, t: 2, p: 1 } },
    },
    {
      label: 'argon2id with params that are not an object',
      row: { ...sealed, kdf_algo: 'argon2id', kdf_salt: formatKdfSalt(salt), kdf_params: '{"m":1}' },
      expected: { mode: 'returning', params: { algo: 'argon2id', salt, m: 19456, t: 2, p: 1 } },
    },
    {
      label: 'no kdf_algo: legacy PBKDF2, user id salt, 100000 iterations',
      row: { ...sealed, kdf_salt: 'ignored' },
      expected: { mode: 'returning', params: { algo: 'pbkdf2_sha256', salt: new TextEncoder().encode(USER), iterations: 100000 } },
    },
    {
      label: 'kdf_algo that is not text counts as PBKDF2; iterations from the record',
      row: { ...sealed, kdf_algo: 7, kdf_iters: 250000 },
      expected: { mode: 'returning', params: { algo: 'pbkdf2_sha256', salt: new TextEncoder().encode(USER), iterations: 250000 } },
    },
    {
      label: 'argon2id with unreadable salt',
      row: { ...sealed, kdf_algo: 'argon2id', kdf_salt: '\\x0' },
      expected: { mode: 'error', message: RECORD_INCONSISTENT_MESSAGE },
    },
    {
      label: 'unknown algorithm',
      row: { ...sealed, kdf_algo: 'argon2id-v2' },
      expected: { mode: 'error', message: RECORD_TOO_NEW_MESSAGE },
    },
  ])('$label', ({ row, expected }) => {
    const result = interpretVerificationRow(row, USER);
    expect(result).toMatchObject(expected);
    if (result.mode === 'returning') expect(result.sealed).toEqual({ ciphertext: 'blob', nonce: 'nonce' });
  });
});
