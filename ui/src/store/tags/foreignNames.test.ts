import { describe, expect, it } from 'vitest';
import { pathToTag, slugifyTag } from './foreignNames';

describe('slugifyTag', () => {
  it.each([
    ['Work Notes', 'Work-Notes'],
    ['Café Plans', 'Cafe-Plans'],
    ['  spaced   out\tname ', 'spaced-out-name'],
    ['a - b -- c', 'a-b-c'],
    ['--/trim me/--', 'trim-me'],
    ['keep/slash_and-dash', 'keep/slash_and-dash'],
    ['ﬁle №5', 'file-No5'],
    ['日本語', ''],
    ['emoji 🎉 party', 'emoji-party'],
  ])('%j → %j', (text, slug) => {
    expect(slugifyTag(text)).toBe(slug);
  });
});

describe('pathToTag', () => {
  it.each([
    ['Work Notes/Café Plans', 'Work-Notes/Cafe-Plans'],
    ['/leading//and/trailing/', 'leading/and/trailing'],
    ['Inbox/日本語/Done', 'Inbox/Done'],
    ['a／b', 'ab'],
    ['日本語', null],
    ['', null],
    [null, null],
  ])('%j → %j', (path, tag) => {
    expect(pathToTag(path)).toBe(tag);
  });
});
