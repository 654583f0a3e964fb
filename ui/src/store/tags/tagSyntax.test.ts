import { describe, expect, it } from 'vitest';
import { extractTags, validateTagName } from './tagSyntax';
import { naturalCompare } from './naturalCompare';

describe('extractTags', () => {
  it.each([
    ['plain tags in natural order', 'see #beta and #alpha', ['alpha', 'beta']],
    ['heading marker is no tag', '# Heading\n## Sub', []],
    ['glued to a letter is no tag', 'a#b x9#y', []],
    ['double hash carries the tag', '##x', ['x']],
    ['trailing slash is not part of the path', '#x/ and #y/z/', ['x', 'y/z']],
    ['digits only', '#2026 #7', ['7', '2026']],
    ['case variants are two tags, first occurrence first', '#Work and #work', ['Work', 'work']],
    ['case variants keep first-occurrence order', '#work and #Work', ['work', 'Work']],
    ['duplicates collapse', '#a #a/b #a', ['a', 'a/b']],
    ['punctuation ends a tag', '(#a), #b. #c!', ['a', 'b', 'c']],
    ['fenced block carries no tags', 'x\n```\n#inside\n```\n#outside', ['outside']],
    ['two fenced blocks', '```#a``` #b ```#c```', ['b']],
    ['unclosed fence is ordinary text', '```\n#open', ['open']],
    ['tag right after a closing fence', 'x```code```#after', ['after']],
    ['numeric order of digit runs', '#v10 #v9 #v1', ['v1', 'v9', 'v10']],
  ])('%s', (_name, text, tags) => {
    expect(extractTags(text)).toEqual(tags);
  });
});

describe('validateTagName', () => {
  it.each([
    [42, 'Invalid tag name'],
    [null, 'Invalid tag name'],
    ['', 'Tag name cannot be empty'],
    ['   \t', 'Tag name cannot be empty'],
    [' #work ', 'Do not include the # prefix'],
    ['a'.repeat(201), 'Tag name is too long'],
    ['a//b', 'Use only letters, numbers, dash, underscore, or /'],
    ['/a', 'Use only letters, numbers, dash, underscore, or /'],
    ['a/', 'Use only letters, numbers, dash, underscore, or /'],
    ['café', 'Use only letters, numbers, dash, underscore, or /'],
    ['two words', 'Use only letters, numbers, dash, underscore, or /'],
  ])('%j is refused with its reason', (candidate, reason) => {
    expect(validateTagName(candidate)).toEqual({ ok: false, reason });
  });

  it.each([
    ['work', 'work'],
    ['  work/meet-ings_2 ', 'work/meet-ings_2'],
    ['a'.repeat(200), 'a'.repeat(200)],
    ['a/'.repeat(99) + 'bb', 'a/'.repeat(99) + 'bb'],
  ])('%j is accepted as %j', (candidate, name) => {
    expect(validateTagName(candidate)).toEqual({ ok: true, name });
  });
});

describe('naturalCompare', () => {
  it.each([
    ['a9', 'a10', -1],
    ['Work', 'work', 0],
    ['café', 'cafe', 0],
    ['b', 'A', 1],
  ])('%s vs %s', (a, b, sign) => {
    expect(Math.sign(naturalCompare(a, b))).toBe(sign);
  });
});
