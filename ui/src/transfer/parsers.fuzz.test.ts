// Property tests of the parsers and the preparation: random and mutated
// inputs never crash, never hang, and every failure is a skip with a reason.
// Short in the unit suite; `make fuzz` runs them long (VELLIQ_FUZZ_RUNS).
import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import fs from 'node:fs';
import path from 'node:path';
import { zipSync } from 'fflate';
import { ParseFailure, type ParsedEntry } from './importTypes';
import { parseDayOneJson } from './parsers/dayOne';
import { parseEnexFile } from './parsers/enex';
import { parseHtmlFile } from './parsers/html';
import { parseMarkdownFile } from './parsers/markdown';
import { parseVelliqNativeFile } from './parsers/native';
import { parseStandardNotesJson } from './parsers/standardNotes';
import { prepareImport } from './prepareImport';
import { ArchiveError } from './zipReader';
import { FIXTURES, zipFixture } from './testing/archives';

const RUNS = Number(process.env.VELLIQ_FUZZ_RUNS ?? 60);
const SEED = Number(process.env.VELLIQ_FUZZ_SEED ?? 20261213);
const options = { numRuns: RUNS, seed: SEED, endOnFailure: true };
const enc = new TextEncoder();

const seeds: Record<string, Uint8Array> = {
  markdown: fs.readFileSync(path.join(FIXTURES, 'obsidian/Vault/Projects/Garden plan.md')),
  html: fs.readFileSync(path.join(FIXTURES, 'notion/Trip Plan 0123456789abcdef0123456789abcdef.html')),
  enex: fs.readFileSync(path.join(FIXTURES, 'evernote/Kitchen.enex')),
  dayone: fs.readFileSync(path.join(FIXTURES, 'dayone/Journal.json')),
  sn: fs.readFileSync(path.join(FIXTURES, 'standardnotes/Standard Notes Backup and Import File.txt')),
  native: enc.encode(
    '---\nvelliq_id: 00000001-1111-4222-8333-000000000001\nvelliq_type: journal\nvelliq_date: 2026-01-01T00:00:00.000Z\nvelliq_tags: [a, "b c"]\n---\n\n# Hi #a\n',
  ),
};

const parsers: [string, (b: Uint8Array) => ParsedEntry[], Uint8Array][] = [
  ['markdown', (b) => parseMarkdownFile(b, 'Name 0123456789abcdef0123456789abcdef.md'), seeds.markdown],
  ['native', parseVelliqNativeFile, seeds.native],
  ['Day One', parseDayOneJson, seeds.dayone],
  ['Standard Notes', parseStandardNotesJson, seeds.sn],
  ['HTML', (b) => parseHtmlFile(b, 'page.html'), seeds.html],
  ['ENEX', parseEnexFile, seeds.enex],
];

/** Bytes of the seed with random slices replaced, removed or repeated. */
function mutated(seed: Uint8Array) {
  const edit = fc.record({
    at: fc.nat({ max: Math.max(0, seed.length - 1) }),
    cut: fc.nat({ max: 64 }),
    insert: fc.oneof(
      fc.uint8Array({ maxLength: 32 }),
      fc.constantFrom(
        ...['<', '>', '"', '{', '}', '[', ']', '---\n', '<![CDATA[', ']]>', '&amp;', '&#x0;', '<en-todo/>', '\\u0000', '\n'].map((s) =>
          enc.encode(s),
        ),
      ),
    ),
    repeat: fc.integer({ min: 1, max: 4 }),
  });
  return fc.array(edit, { minLength: 1, maxLength: 8 }).map((edits) => {
    let bytes = seed;
    for (const { at, cut, insert, repeat } of edits) {
      const p = Math.min(at, bytes.length);
      const middle = new Uint8Array(insert.length * repeat);
      for (let i = 0; i < repeat; i++) middle.set(insert, i * insert.length);
      const next = new Uint8Array(p + middle.length + Math.max(0, bytes.length - p - cut));
      next.set(bytes.subarray(0, p));
      next.set(middle, p);
      next.set(bytes.subarray(p + cut), p + middle.length);
      bytes = next;
    }
    return bytes;
  });
}

function assertWellFormed(entries: ParsedEntry[]) {
  for (const e of entries) {
    expect(['note', 'journal']).toContain(e.type);
    expect(typeof e.body).toBe('string');
    expect(e.tags.every((t) => typeof t === 'string' && t !== '')).toBe(true);
    if (e.date !== null) expect(e.date).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  }
}

function parseOrSkip(parse: (b: Uint8Array) => ParsedEntry[], bytes: Uint8Array) {
  try {
    assertWellFormed(parse(bytes));
  } catch (error) {
    if (!(error instanceof ParseFailure)) throw error;
    expect(error.reason).toMatch(/^[a-z_]+$/);
  }
}

describe.each(parsers)('the %s parser', (_name, parse, seed) => {
  it('takes random bytes and mutations of a real file without crashing: entries or a skip with a reason', () => {
    fc.assert(
      fc.property(fc.oneof(fc.uint8Array({ maxLength: 512 }), mutated(seed)), (bytes) => parseOrSkip(parse, bytes)),
      options,
    );
  });
});

describe('prepareImport under random archives', () => {
  const good = zipFixture('obsidian');
  it('a damaged archive is an ArchiveError; anything it accepts is well formed', async () => {
    await fc.assert(
      fc.asyncProperty(fc.oneof(mutated(good), fc.uint8Array({ maxLength: 256 })), async (bytes) => {
        try {
          const prepared = await prepareImport({ bytes });
          expect(prepared.total).toBe(prepared.files.reduce((n, f) => n + f.entries.length, 0));
        } catch (error) {
          if (!(error instanceof ArchiveError)) throw error;
        }
      }),
      options,
    );
  });

  it('any member names and contents give entries or recorded skips, never an exception', async () => {
    const member = fc.tuple(
      fc.oneof(fc.string({ maxLength: 40 }), fc.constantFrom('a.md', 'x.json', 'y.txt', 'p.html', 'n.enex', '../z.md', 'Items/Note/q.txt')),
      fc.oneof(fc.uint8Array({ maxLength: 200 }), fc.constantFrom(...Object.values(seeds))),
    );
    await fc.assert(
      fc.asyncProperty(fc.array(member, { maxLength: 6 }), async (members) => {
        const prepared = await prepareImport({ bytes: zipSync(Object.fromEntries(members)) });
        const recorded = prepared.skips.reduce((n, g) => n + g.paths.length, 0);
        expect(prepared.fileCount + recorded).toBeLessThanOrEqual(members.length);
      }),
      { ...options, numRuns: Math.max(10, Math.floor(RUNS / 3)) },
    );
  });
});
