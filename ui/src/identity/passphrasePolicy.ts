/**
 * The rules a new passphrase must meet, with a 0–4 strength for the meter.
 * Only new passphrases are judged; an existing one keeps unlocking.
 */
export const MIN_PASSPHRASE_LENGTH = 12;

/**
 * Passwords found in public leaks (compared trimmed and lower-cased). Short
 * ones are already refused by the length rule; they are listed so the list
 * stays true to its name if the length rule ever changes.
 */
export const PUBLIC_LEAK_LIST: readonly string[] = Object.freeze([
  // the word itself and variants
  'password',
  'password1234',
  'password12345',
  'password123456',
  'passw0rd1234',
  // keyboard rows
  'qwerty123456',
  'qwertyuiop',
  'qwertyuiop12',
  'qwertyuiop123',
  'asdfghjkl',
  'asdfghjkl123',
  'zxcvbnm',
  'zxcvbnm12345',
  // ascending digit runs
  '1234567890',
  '12345678901',
  '123456789012',
  // repeated digits
  '000000',
  '111111',
  '0000000000',
  '1111111111',
  // common words and names
  'iloveyou',
  'welcome',
  'letmein',
  'sunshine',
  'princess',
  'football',
  'basketball',
  'basketball12',
  'superman',
  'starwars123',
  'christopher',
  'christopher1',
  'jennifer',
  'michelle123',
  'shadow',
  'dragon',
  // this product and what it holds
  'velliq',
  'velliq123',
  'journal',
  'journal123',
  'notes',
  'notes123',
]);
const LEAKED = new Set(PUBLIC_LEAK_LIST);

export interface PolicyVerdict {
  ok: boolean;
  reason?: string;
  /** 0 (empty or very short) to 4 (long, all four character classes). */
  strength: 0 | 1 | 2 | 3 | 4;
}

function characterClasses(text: string): number {
  let classes = 0;
  if (/[a-z]/.test(text)) classes++;
  if (/[A-Z]/.test(text)) classes++;
  if (/[0-9]/.test(text)) classes++;
  // Anything else counts as a symbol, letters outside ASCII included.
  if (/[^a-zA-Z0-9]/.test(text)) classes++;
  return classes;
}

/** Judges a new passphrase (trimmed first); the first failing rule gives the reason. */
export function validatePassphrasePolicy(input: string): PolicyVerdict {
  const text = input.trim();
  if (text.length === 0) return { ok: false, reason: 'Please enter a master key.', strength: 0 };
  if (text.length < MIN_PASSPHRASE_LENGTH) {
    return {
      ok: false,
      reason: `Master key must be at least ${MIN_PASSPHRASE_LENGTH} characters.`,
      strength: text.length < 6 ? 0 : 1,
    };
  }
  if (LEAKED.has(text.toLowerCase())) {
    return {
      ok: false,
      reason: 'That master key is on the public-leak list. Please choose something only you would think of.',
      strength: 1,
    };
  }
  const classes = characterClasses(text);
  if (classes < 3) {
    return { ok: false, reason: 'Mix at least three of: lowercase, UPPERCASE, digits, and symbols.', strength: 2 };
  }
  return { ok: true, strength: text.length >= 20 && classes === 4 ? 4 : 3 };
}
