import { describe, expect, it } from 'vitest';
import { PUBLIC_LEAK_LIST, validatePassphrasePolicy } from './passphrasePolicy';

const LENGTH = 'Master key must be at least 12 characters.';
const LEAKED = 'That master key is on the public-leak list. Please choose something only you would think of.';
const CLASSES = 'Mix at least three of: lowercase, UPPERCASE, digits, and symbols.';

describe('validatePassphrasePolicy', () => {
  it.each([
    ['', { ok: false, reason: 'Please enter a master key.', strength: 0 }],
    ['   ', { ok: false, reason: 'Please enter a master key.', strength: 0 }],
    ['Ab1!x', { ok: false, reason: LENGTH, strength: 0 }],
    ['Ab1!xy', { ok: false, reason: LENGTH, strength: 1 }],
    ['Abcdefgh12!', { ok: false, reason: LENGTH, strength: 1 }],
    ['  Abcdefgh12!  ', { ok: false, reason: LENGTH, strength: 1 }],
    ['PassWord1234', { ok: false, reason: LEAKED, strength: 1 }],
    ['QWERTY123456', { ok: false, reason: LEAKED, strength: 1 }],
    [' 123456789012 ', { ok: false, reason: LEAKED, strength: 1 }],
    ['abcdefgh1234', { ok: false, reason: CLASSES, strength: 2 }],
    ['abcdefghIJKL', { ok: false, reason: CLASSES, strength: 2 }],
    ['abcdefgH1234', { ok: true, strength: 3 }],
    ['grüne wiese 12', { ok: true, strength: 3 }],
    ['abcdefghijklmnopq1A!', { ok: true, strength: 4 }],
    ['abcdefghijklmnopq1A', { ok: true, strength: 3 }],
  ])('%j', (text, verdict) => {
    expect(validatePassphrasePolicy(text)).toEqual(verdict);
  });

  it('holds 42 distinct lower-case entries, including the product name', () => {
    expect(PUBLIC_LEAK_LIST).toHaveLength(42);
    expect(new Set(PUBLIC_LEAK_LIST).size).toBe(42);
    expect(PUBLIC_LEAK_LIST.every((entry) => entry === entry.toLowerCase())).toBe(true);
    expect(PUBLIC_LEAK_LIST).toEqual(expect.arrayContaining(['password', 'velliq', 'velliq123', 'journal', 'notes123']));
  });
});
