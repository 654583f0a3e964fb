import { describe, expect, it } from 'vitest';
import { removeTagFromContent, rewriteTagInContent, tidyAfterRemoval } from './tagRewrites';

describe('rewriteTagInContent', () => {
  it.each([
    ['the tag itself', '#work', 'work', 'job', '#job'],
    ['descendants keep their tail', '#work/alpha and #work/alpha/x', 'work', 'job', '#job/alpha and #job/alpha/x'],
    ['a trailing slash follows', '#work/ done', 'work', 'job', '#job/ done'],
    ['longer names stay', '#workshop #work-2 #work_x', 'work', 'job', '#workshop #work-2 #work_x'],
    ['glued to a letter stays', 'e#work 1#work', 'work', 'job', 'e#work 1#work'],
    ['double hash', '##work', 'work', 'job', '##job'],
    ['case variant stays', '#Work #work', 'work', 'job', '#Work #job'],
    ['a nested tag', '#a/b #a/bc #a/b/c', 'a/b', 'z', '#z #a/bc #z/c'],
    ['moving under another tag', '#work', 'work', 'life/work', '#life/work'],
    ['inside a fence unchanged', '```\n#work\n```\n#work', 'work', 'job', '```\n#work\n```\n#job'],
    ['empty old path', '#work', '', 'job', '#work'],
    ['same path', '#work', 'work', 'work', '#work'],
    ['replacement text is literal', '#work', 'work', '$&$1', '#$&$1'],
  ])('%s', (_name, text, from, to, expected) => {
    expect(rewriteTagInContent(text, from, to)).toBe(expected);
  });

  it('matches the old path literally, not as a pattern', () => {
    expect(rewriteTagInContent('#a.c #abc', 'a.c', 'x')).toBe('#x #abc');
  });
});

describe('removeTagFromContent', () => {
  it.each([
    ['top-level tag disappears, children move up', '#work #work/alpha', 'work', ' #alpha'],
    ['nested tag becomes its parent', '#work/alpha', 'work/alpha', '#work'],
    ['nested tag descendants move up one level', '#work/alpha/meetings', 'work/alpha', '#work/meetings'],
    ['siblings and look-alikes stay', '#work/beta #work/alphabet #workshop', 'work/alpha', '#work/beta #work/alphabet #workshop'],
    ['glued to a letter stays', 'e#work', 'work', 'e#work'],
    ['between words', 'one  #work  two', 'work', 'one    two'],
    ['a bare trailing slash goes with the tag', 'x #work/ y', 'work', 'x  y'],
    ['a bare trailing slash on a nested tag', '#a/b/', 'a/b', '#a'],
    ['inside a fence unchanged', '```\n#work\n```\n#work', 'work', '```\n#work\n```\n'],
    ['a child named like its parent is lifted once', '#work/work', 'work', '#work'],
    ['a nested child named like its parent is lifted once', '#a/b/b', 'a/b', '#a/b'],
    ['empty path', '#work', '', '#work'],
  ])('%s', (_name, text, path, expected) => {
    expect(removeTagFromContent(text, path)).toBe(expected);
  });
});

describe('tidyAfterRemoval', () => {
  const tidied = (text: string, path: string) => tidyAfterRemoval(text, removeTagFromContent(text, path));

  it.each([
    ['words around a removed tag', 'one  #work  two', 'one two'],
    ['the single leading space stays', '#work #work/alpha', ' #alpha'],
    ['a line left empty', 'title\n#work\nbody', 'title\n\nbody'],
    ['trailing tag and tab', 'text\t#work\t', 'text'],
    ['list indentation is kept', '    - item #work  more', '    - item more'],
  ])('%s', (_name, text, expected) => {
    expect(tidied(text, 'work')).toBe(expected);
  });

  it('leaves lines the removal did not touch exactly as they were', () => {
    const text = '# Title\nhard break  \n```\n    indented  code\n```\nend #work  ';
    expect(tidied(text, 'work')).toBe('# Title\nhard break  \n```\n    indented  code\n```\nend');
  });
});
