import { LanguageDescription } from '@codemirror/language';
import { languages } from '@codemirror/language-data';
import { describe, expect, it } from 'vitest';
import { toggledTaskBox } from './checkboxes';
import { languageForFence } from './codeLanguages';
import { minimalChange } from './documentReplacement';
import { isOpenableLink } from './links';
import { listEnterOutcome } from './listContinuation';
import { matchingSlashEntries, slashFilter } from './slashMenu';

describe('list continuation on Enter', () => {
  it.each([
    ['3. buy milk', { kind: 'continue', insert: '\n4. ' }],
    ['- [x] done', { kind: 'continue', insert: '\n- [ ] ' }],
    ['  *   spaced', { kind: 'continue', insert: '\n  *   ' }],
    ['9. [ ] ten', { kind: 'continue', insert: '\n10. [ ] ' }],
    ['- ', { kind: 'end' }],
    ['12. ', { kind: 'end' }],
    ['- [ ] ', { kind: 'end' }],
    ['plain text', null],
    ['-no space', null],
    ['1) paren', null],
  ])('%j', (line, outcome) => {
    expect(listEnterOutcome(line)).toEqual(outcome);
  });
});

describe('slash menu', () => {
  it.each([
    ['/co', ['Code Block']],
    ['/', ['Heading 1', 'Heading 2', 'Heading 3', 'Bullet List', 'Numbered List', 'Blockquote', 'Code Block', 'Horizontal Rule']],
    ['/HEAD', ['Heading 1', 'Heading 2', 'Heading 3']],
    ['/xyz', []],
  ])('%s lists %j', (text, labels) => {
    const filter = slashFilter(text);
    expect(filter).not.toBeNull();
    expect(matchingSlashEntries(filter!).map((e) => e.label)).toEqual(labels);
  });

  it.each(['a /co', ' /co', '/co de', '//', '/co.'])('%j does not open it', (text) => {
    expect(slashFilter(text)).toBeNull();
  });
});

describe('fence languages', () => {
  it.each([
    ['python3', 'Python'],
    ['JS', 'JavaScript'],
    ['typescript extra words', 'TypeScript'],
    ['c', 'C'],
    ['objective-c', 'Objective-C'],
    ['rust', 'Rust'],
    ['nolanguage', null],
    ['', null],
  ])('%j → %s', (info, name) => {
    expect(languageForFence(info)?.name ?? null).toBe(name);
  });

  it('counts a short name only when it stands apart from letters and digits', () => {
    const list = [LanguageDescription.of({ name: 'Zed', alias: ['zd'], load: async () => undefined as never })];
    expect(languageForFence('zdx', list)).toBeNull();
    expect(languageForFence('my-zd', list)?.name).toBe('Zed');
    expect(languageForFence('zedish', list)?.name).toBe('Zed');
    expect(languages.length).toBeGreaterThan(50);
  });
});

describe('links a click may open', () => {
  it.each([
    ['https://example.org/a?b', true],
    ['http://example.org', true],
    ['mailto:someone@example.org', true],
    [' https://example.org ', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['velliq://note/abc', false],
    ['data:text/html,hi', false],
    ['mailto:', false],
    ['example.org', false],
    ['/relative', false],
  ])('%j → %s', (target, openable) => {
    expect(isOpenableLink(target)).toBe(openable);
  });
});

describe('task boxes and adopted texts', () => {
  it.each([
    ['[ ]', '[x]'],
    ['[x]', '[ ]'],
    ['[X]', '[ ]'],
    ['[-]', null],
  ])('%s toggles to %s', (box, next) => {
    expect(toggledTaskBox(box)).toBe(next);
  });

  it.each([
    ['abc', 'abc', null],
    ['# Title\nbody', '# New title\nbody', { from: 2, to: 3, insert: 'New t' }],
    ['aaa', 'aaaa', { from: 3, to: 3, insert: 'a' }],
    ['one two three', 'one three', { from: 5, to: 9, insert: '' }],
    ['', 'x', { from: 0, to: 0, insert: 'x' }],
  ])('%j → %j changes only the middle', (before, after, change) => {
    const found = minimalChange(before, after);
    expect(found).toEqual(change);
    if (found) expect(before.slice(0, found.from) + found.insert + before.slice(found.to)).toBe(after);
  });
});
