import type { LanguageDescription } from '@codemirror/language';
import { languages } from '@codemirror/language-data';

function namesOf(description: LanguageDescription): string[] {
  return [description.name, ...description.alias].map((n) => n.toLowerCase());
}

const LETTER_OR_DIGIT = /[a-z0-9]/;

/**
 * The language a fence names: the first word of its info string, matched
 * without regard to case against every language name and alias, first
 * exactly, then by any name contained in the word ("python3" is Python).
 * Names of one or two characters count only when not joined to other
 * letters or digits. The grammar itself is loaded when first used.
 */
export function languageForFence(info: string, list: readonly LanguageDescription[] = languages): LanguageDescription | null {
  const word = info.trim().split(/\s+/)[0]?.toLowerCase() ?? '';
  if (word === '') return null;
  for (const description of list) if (namesOf(description).includes(word)) return description;
  for (const description of list) {
    for (const name of namesOf(description)) {
      const at = word.indexOf(name);
      if (at < 0) continue;
      if (name.length > 2) return description;
      const before = word[at - 1] ?? '';
      const after = word[at + name.length] ?? '';
      if (!LETTER_OR_DIGIT.test(before) && !LETTER_OR_DIGIT.test(after)) return description;
    }
  }
  return null;
}
