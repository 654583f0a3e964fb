import { describe, expect, it } from 'vitest';
import { precheckKeyEntry, type KeyEntryRequest } from './keyEntry';

const base = { userId: 'user-1', confirmation: '' };

describe('key screen checks before derivation', () => {
  it.each<[string, Partial<KeyEntryRequest> & Pick<KeyEntryRequest, 'mode' | 'passphrase'>, string | null]>([
    ['empty', { mode: 'returning', passphrase: '   ' }, 'Please enter a master key.'],
    ['returning, 7 characters', { mode: 'returning', passphrase: 'abcdefg' }, 'Master key must be at least 8 characters.'],
    ['returning, 9 characters go on to derivation', { mode: 'returning', passphrase: 'abcdefghi' }, null],
    ['returning, 8 characters after trimming spaces', { mode: 'returning', passphrase: '  abcdefgh  ' }, null],
    [
      'first time, 11 characters',
      { mode: 'first_time', passphrase: 'Abcdefgh12!', confirmation: 'Abcdefgh12!' },
      'Master key must be at least 12 characters.',
    ],
    [
      'first time, two classes',
      { mode: 'first_time', passphrase: 'abcdefgh1234', confirmation: 'abcdefgh1234' },
      'Mix at least three of: lowercase, UPPERCASE, digits, and symbols.',
    ],
    ['first time, mismatch', { mode: 'first_time', passphrase: 'abcdefgH1234', confirmation: 'abcdefgH1235' }, 'Master keys do not match.'],
    [
      'first time, confirmation compared untrimmed',
      { mode: 'first_time', passphrase: ' abcdefgH1234', confirmation: 'abcdefgH1234' },
      'Master keys do not match.',
    ],
    ['first time, accepted', { mode: 'first_time', passphrase: ' abcdefgH1234', confirmation: ' abcdefgH1234' }, null],
    ['no user id', { mode: 'returning', passphrase: 'abcdefghi', userId: null }, 'Authentication error. Please sign in again.'],
  ])('%s', (_label, request, message) => {
    expect(precheckKeyEntry({ ...base, ...request } as KeyEntryRequest)).toBe(message);
  });
});
