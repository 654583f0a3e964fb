import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import type { MemoryConnection } from '../store/testing/memoryConnection';
import { closeRepositoryDatabase, openRepositoryDatabase, TEST_KEY } from '../store/entries/testing/repositoryDatabase';
import { buildPreflightSummary, prepareImport } from './prepareImport';
import { runImport } from './runImport';
import { readBackEntries } from './testing/archives';
import { rawZip } from './testing/rawZip';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => closeRepositoryDatabase(db));

const t = (s: string) => new TextEncoder().encode(s);
const NATIVE_MANIFEST = (files: string[]) =>
  t(JSON.stringify({ format: 'velliq-export', version: 1, exported_at: 'x', app_version: '1', count: files.length, files }));

interface Case {
  name: string;
  members: Record<string, Uint8Array>;
  total: number;
  skips?: Record<string, number>;
  texts?: string[];
  check?: (entries: Awaited<ReturnType<typeof readBackEntries>>) => void;
}

const cases: Case[] = [
  {
    name: 'a Notion HTML page without its own heading keeps the id in its title; the Markdown form drops it',
    members: {
      'Plan 0123456789abcdef0123456789abcdef.html': t('<p>body</p>'),
      'Plan 0123456789abcdef0123456789abcdef.md': t('body'),
    },
    total: 2,
    texts: ['# Plan\n\nbody\n', '# Plan 0123456789abcdef0123456789abcdef\n\nbody\n'],
  },
  {
    name: 'a .txt is Markdown unless it holds a Standard Notes backup; unknown JSON is skipped',
    members: {
      'plain.txt': t('{ not json, just braces'),
      'other.json': t('{"hello": [1, 2]}'),
      'broken.json': t('{"entries": ['),
    },
    total: 1,
    skips: { unknown_json_format: 2 },
    texts: ['# plain\n\n{ not json, just braces\n'],
  },
  {
    name: 'images and PDFs are attachments, a word-processor document is unsupported, a 6 MB Markdown file is too large',
    members: { 'a.PNG': t('x'), 'b.pdf': t('x'), 'c.docx': t('x'), 'big.md': new Uint8Array(6 * 1024 * 1024).fill(65) },
    total: 0,
    skips: { attachment_not_imported: 2, unsupported_ext: 1, too_large: 1 },
  },
  {
    name: 'a native file without front matter is malformed, one with an empty body is empty; a Day One file of blank entries is empty',
    members: {
      'velliq-export.json': NATIVE_MANIFEST(['notes/a.md', 'notes/b.md']),
      'notes/a.md': t('no front matter'),
      'notes/b.md': t('---\nvelliq_type: note\n---\n\n   \n'),
      'Journal.json': t('{"metadata":{},"entries":[{"creationDate":"2024-01-01T00:00:00Z","text":"  "}]}'),
    },
    total: 0,
    skips: { manifest_skipped: 1, malformed_frontmatter: 1, empty_after_parse: 2 },
  },
  {
    name: 'members with the same name in one folder and in two folders are all imported, each with its folder tag',
    members: {},
    total: 3,
    texts: ['# Plan\n\none\n\n#A\n', '# Plan\n\nthree\n\n#B\n', '# Plan\n\ntwo\n\n#A\n'],
  },
  {
    name: 'names in decomposed form become composed titles and tag paths; accents leave tag paths',
    members: { 'Cafe\u0301/Cre\u0300me bru\u0302le\u0301e.md': t('sweet') },
    total: 1,
    texts: ['# Cr\u00e8me br\u00fbl\u00e9e\n\nsweet\n\n#Cafe\n'],
  },
  {
    name: 'front matter in its variants: quoted title, bracketed and single tags, CRLF line ends, tags with "#" and spaces',
    members: {
      'crlf.md': t("---\r\ntitle: 'Quoted'\r\ntags: [one, \"#two\", 'three four']\r\ntag: five\r\n---\r\nBody\r\n"),
      'unclosed.md': t('---\ntitle: never closed\nbody'),
    },
    total: 2,
    texts: ['# Quoted\n\nBody\n\n#one #two #three-four #five\n', '# unclosed\n\n---\ntitle: never closed\nbody\n'],
  },
  {
    name: 'a daily-note name that is no calendar day is a plain note; a day past the month end rolls over',
    members: { '2024-13-01.md': t('x'), '2024-02-30.md': t('y') },
    total: 2,
    check: (entries) => {
      expect(entries.map((e) => [e.type, e.date])).toEqual([
        ['journal', '2024-03-01T12:00:00.000Z'],
        ['note', null],
      ]);
    },
  },
  {
    name: 'an archive holding only a folder and .DS_Store has nothing to import',
    members: { '.DS_Store': t('x') },
    total: 0,
  },
];

describe('the import edge cases', () => {
  it.each(cases)('$name', async ({ name, members, total, skips, texts, check }) => {
    const bytes = name.startsWith('members with the same name')
      ? rawZip([
          { name: 'A/Plan.md', data: t('one') },
          { name: 'A/Plan.md', data: t('two') },
          { name: 'B/Plan.md', data: t('three') },
        ])
      : zipSync(name.includes('only a folder') ? { 'folder/': new Uint8Array(0), ...members } : members);
    const prepared = await prepareImport({ bytes });
    const summary = buildPreflightSummary(prepared);
    expect(summary.total).toBe(total);
    expect(Object.fromEntries(summary.skips.map((s) => [s.reason, s.count]))).toEqual(skips ?? {});
    const result = await runImport(prepared, { masterKey: TEST_KEY, dailyChoice: 'journal' });
    expect(result.imported).toBe(total);
    const entries = await readBackEntries(TEST_KEY);
    if (texts) expect(entries.map((e) => e.text)).toEqual(texts);
    check?.(entries);
  });
});

describe('runImport', () => {
  it('stops before the next entry when cancelled and keeps what was written', async () => {
    const members = Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`n${i}.md`, t(`note ${i}`)]));
    const prepared = await prepareImport({ bytes: zipSync(members) });
    const controller = new AbortController();
    const seen: number[] = [];
    const result = await runImport(prepared, {
      masterKey: TEST_KEY,
      dailyChoice: 'journal',
      signal: controller.signal,
      onProgress: ({ done, total }) => {
        seen.push(done);
        expect(total).toBe(10);
        if (done === 4) controller.abort();
      },
    });
    expect(result).toMatchObject({ imported: 4, cancelled: true, total: 10 });
    expect(seen).toEqual([1, 2, 3, 4]);
    expect(await readBackEntries(TEST_KEY)).toHaveLength(4);
  });

  it('a failed write skips that entry as a parse error, leaves no half-written entry, and goes on', async () => {
    const prepared = await prepareImport({ bytes: zipSync({ 'a.md': t('first'), 'b.md': t('second'), 'c.md': t('third') }) });
    // Make the tag index refuse the second entry's rows: its entry row must not stay behind either.
    await db.execAsync(
      "CREATE TRIGGER refuse_tag BEFORE INSERT ON entry_tags WHEN NEW.tag = 'refuse' BEGIN SELECT RAISE(ABORT, 'refused'); END",
    );
    prepared.files[1].entries[0].tags = ['refuse'];
    const errors: unknown[] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => errors.push(args);
    try {
      const result = await runImport(prepared, { masterKey: TEST_KEY, dailyChoice: 'journal' });
      expect(result).toMatchObject({ imported: 2, skipsByReason: [{ reason: 'parse_error', count: 1 }] });
    } finally {
      console.error = original;
    }
    expect(errors).toHaveLength(1);
    expect((await readBackEntries(TEST_KEY)).map((e) => e.text)).toEqual(['# a\n\nfirst\n', '# c\n\nthird\n']);
  });
});
