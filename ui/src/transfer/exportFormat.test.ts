import { describe, expect, it } from 'vitest';
import type { EntryRow } from '../store/entries/entryRow';
import { buildSlug, defaultExportName, frontmatterValue, serializeEntry, uniqueMemberName } from './exportFormat';

describe('buildSlug', () => {
  it.each([
    ['colon and slash become dashes, runs collapse', '# My Trip: Day 1/2\nbody', 'my-trip-day-1-2'],
    ['no level-1 heading: the whole first line, "##" included', '## Sub heading\ntext', '##-sub-heading'],
    ['a level-1 heading further down wins over the first line', 'intro line\n# Real Title', 'real-title'],
    ['a new, empty note', '# \n', '#'],
    ['a new note under a tag: the heading match runs on to the tag line', '# \n#work/meetings\n\n', '#work-meetings'],
    ['a blank first line and no heading', '\nsecond line', 'untitled'],
    ['a first line that cleans to nothing', '---\nrest', 'untitled'],
    ['letters outside ASCII stay, decomposed', '# Crème', 'cre\u0300me'],
    ['cut at 60 code units, possibly ending in a dash', `# ${'a'.repeat(59)} b`, `${'a'.repeat(59)}-`],
    ['CRLF line ends', 'First line\r\nsecond', 'first-line'],
  ])('%s', (_name, text, slug) => {
    expect(buildSlug(text)).toBe(slug);
  });
});

describe('front matter values and member names', () => {
  it.each([
    ['book-open', 'book-open'],
    ['work/meetings_2.x', 'work/meetings_2.x'],
    ['two words', '"two words"'],
    ['say "hi" \\ bye', '"say \\"hi\\" \\\\ bye"'],
  ])('%j is written as %s', (value, written) => {
    expect(frontmatterValue(value)).toBe(written);
  });

  const row = (fields: Partial<EntryRow>): EntryRow =>
    ({
      id: 'abcd-ef12-3456',
      entry_type: 'journal',
      date: null,
      created_at: 'c',
      updated_at: 'u',
      icon: null,
      pinned_at: null,
      ...fields,
    }) as EntryRow;
  it.each([
    [
      'a late-evening entry west of UTC is filed under the UTC day',
      { date: '2026-05-31T23:30:00.000-05:00' },
      'journal/2026/06/2026-06-01-abcdef12.md',
    ],
    ['a date that cannot be read', { date: 'someday' }, 'journal/unknown/abcdef12-title.md'],
    ['a journal entry without a date is filed with the notes', { date: null }, 'notes/abcdef12-title.md'],
    ['a note', { entry_type: 'note' as const, date: null }, 'notes/abcdef12-title.md'],
  ])('%s', (_name, fields, name) => {
    expect(serializeEntry(row(fields), '# Title\n', []).name).toBe(name);
  });

  it('counts up from the first name until a name is free', () => {
    const taken = new Set(['notes/a.md', 'notes/a-2.md']);
    expect(uniqueMemberName('notes/b.md', taken)).toBe('notes/b.md');
    expect(uniqueMemberName('notes/a.md', taken)).toBe('notes/a-3.md');
  });

  it('names the archive after the local date', () => {
    expect(defaultExportName(new Date(2026, 0, 5, 23, 59))).toBe('velliq-export-2026-01-05.zip');
  });
});
