import { describe, expect, it } from 'vitest';
import { extractNoteSubtitle, extractNoteTitle, replaceFirstLineTitle } from './titles';

describe('extractNoteTitle', () => {
  it.each([
    ['empty text', '', ''],
    ['heading with a plain and a bold word', '# Hello **world**\nbody', 'Hello world'],
    ['checked task item', '- [x] Buy milk', 'Buy milk'],
    ['unchecked task in an ordered list', '3. [ ] Call back', 'Call back'],
    ['heading marker and space, nothing else', '# \nbody', ''],
    ['a lone "#" is not a heading', '#\nbody', '#'],
    ['seven "#" are not a heading', '####### deep', '####### deep'],
    ['link followed by a word', '[Docs](https://example.org) today', 'Docs today'],
    ['image becomes its alt text', '![Sunset](a.png) at sea', 'Sunset at sea'],
    ['autolink becomes its target', 'see <https://example.org>', 'see https://example.org'],
    ['quote marker', '>  Quoted words', 'Quoted words'],
    ['every inline marker kind', '***a*** ___b___ **c** __d__ *e* _f_ ~~g~~ ==h== `i`', 'a b c d e f g h i'],
    ['empty emphasis keeps its markers', '** and __', '** and __'],
    ['only the first line counts', 'First\nSecond', 'First'],
    ['carriage return before the break is trimmed', '## Title\r\nbody', 'Title'],
    ['snake_case words keep their underscores when unpaired', 'my_file name', 'my_file name'],
  ])('%s', (_name, text, title) => {
    expect(extractNoteTitle(text)).toBe(title);
  });
});

describe('extractNoteSubtitle', () => {
  it.each([
    ['empty text', '', ''],
    ['one line only', '# Title', ''],
    ['rule of three dashes is skipped', '# Title\n---\nplain', 'plain'],
    ['rules of stars and underscores, blank lines', '# T\n\n***\n  ___  \n\nnext', 'next'],
    ['code fence lines are skipped, the code is not', '# T\n```js\nconst a = 1;\n```', 'const a = 1;'],
    ['lines that clean to nothing are passed over', '# T\n#  \n- [ ] \n**bold** line', 'bold line'],
    ['a list item is cleaned', 'Title\n- [X] done thing', 'done thing'],
    ['a two-dash line is text, not a rule', 'Title\n--', '--'],
  ])('%s', (_name, text, subtitle) => {
    expect(extractNoteSubtitle(text)).toBe(subtitle);
  });
});

describe('replaceFirstLineTitle', () => {
  it.each([
    ['level-2 heading keeps its marker and the rest', '## Old words\nbody\nmore', 'New', '## New\nbody\nmore'],
    ['marker spacing is kept exactly', '  #\tOld\nx', 'New', '  #\tNew\nx'],
    ['line breaks in the new title become one space', '# Old\nbody', 'Two\r\n\nlines ', '# Two lines\nbody'],
    ['one line without a marker is replaced whole', 'Old line', 'New', 'New'],
    ['no marker means no "#" is added', '- item\nrest', 'Renamed', 'Renamed\nrest'],
    ['an empty heading gets its title', '# \n#tag\n\n', 'Named', '# Named\n#tag\n\n'],
    ['empty text', '', 'New', 'New'],
  ])('%s', (_name, text, title, result) => {
    expect(replaceFirstLineTitle(text, title)).toBe(result);
  });
});
