import { deflateRawSync, inflateRawSync } from 'node:zlib';
import fc from 'fast-check';
import { inflateSync, unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { Deflater } from './deflate';
import { writeZipBytes } from './zipWriter';

const t = (s: string) => new TextEncoder().encode(s);
const seeded = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) / 2 ** 24;
const randomBytes = (n: number, random = seeded(5)) => Uint8Array.from({ length: n }, () => Math.floor(random() * 256));
const words = (n: number, random = seeded(9)) => {
  const vocabulary = [
    'river',
    'walked',
    'before',
    'work',
    'plan',
    'the',
    'meeting',
    'moved',
    'draft',
    'tonight',
    '#journal',
    '\n',
    '- [ ] ',
  ];
  return t(Array.from({ length: n }, () => vocabulary[Math.floor(random() * vocabulary.length)]).join(' '));
};

/** Both independent decoders must give back the input exactly. */
function expectRoundTrip(deflater: Deflater, data: Uint8Array): Uint8Array {
  const packed = deflater.deflateRaw(data);
  expect(Buffer.from(inflateRawSync(packed)).equals(Buffer.from(data))).toBe(true);
  expect(Buffer.from(inflateSync(packed)).equals(Buffer.from(data))).toBe(true);
  return packed;
}

describe('Deflater', () => {
  it.each([
    ['nothing', new Uint8Array(0)],
    ['one byte', Uint8Array.of(7)],
    ['two bytes', t('ab')],
    ['a short entry (fixed codes win)', t('# Day 1\n\nWalked along the river.\n')],
    ['one byte repeated 300,000 times (matches of 258, several blocks)', new Uint8Array(300_000).fill(97)],
    ['random bytes of 150,000 (stored blocks past 65,535 bytes)', randomBytes(150_000)],
    ['70,000 words (dynamic codes, many blocks, distances up to the window)', words(70_000)],
    [
      'text then random then text (the block kind changes mid-stream)',
      Uint8Array.from([...words(3000), ...randomBytes(40_000), ...words(3000)]),
    ],
    ['a pattern repeating just inside the window', Uint8Array.from([...randomBytes(32_760, seeded(3)), ...randomBytes(32_760, seeded(3))])],
    [
      'a pattern repeating just outside the window',
      Uint8Array.from([...randomBytes(32_769, seeded(4)), ...randomBytes(32_769, seeded(4))]),
    ],
    ['all 256 byte values, each once', Uint8Array.from({ length: 256 }, (_, i) => i)],
  ])('round-trips %s through zlib and fflate', (_name, data) => {
    expectRoundTrip(new Deflater(), data);
  });

  it('compresses text about as well as zlib at level 6', () => {
    const text = words(20_000);
    const ours = new Deflater().deflateRaw(text).length;
    const zlib = deflateRawSync(text, { level: 6 }).length;
    expect(ours).toBeLessThan(zlib * 1.1);
  });

  it('one compressor reused for many members gives each exactly what a fresh one gives', () => {
    const shared = new Deflater();
    const members = [words(800, seeded(1)), words(800, seeded(1)), randomBytes(500), words(5000, seeded(2)), t(''), words(800, seeded(1))];
    for (const member of members) {
      // The same words as an earlier member must not be matched against it: each stream stands alone.
      expect(expectRoundTrip(shared, member)).toEqual(new Deflater().deflateRaw(member));
    }
  });

  it('round-trips any bytes, with many repeats or none', () => {
    const shared = new Deflater();
    fc.assert(
      fc.property(
        fc.oneof(
          fc.uint8Array({ maxLength: 3000 }),
          fc.array(fc.constantFrom(...'abc\n#'.split('')), { maxLength: 5000 }).map((a) => t(a.join(''))),
          fc
            .array(fc.tuple(fc.uint8Array({ minLength: 1, maxLength: 40 }), fc.integer({ min: 1, max: 300 })), { maxLength: 20 })
            .map((runs) => Uint8Array.from(runs.flatMap(([chunk, times]) => Array.from({ length: times }, () => [...chunk]).flat()))),
        ),
        (data) => {
          expectRoundTrip(shared, data);
        },
      ),
      { seed: 20261214, numRuns: Number(process.env.VELLIQ_FUZZ_RUNS ?? 150) },
    );
  });
});

describe('writeZipBytes', () => {
  it('writes a standard archive: DEFLATE members with UTF-8 names in order, the fixed time, readable by fflate and unzip', async () => {
    const members = new Map([
      ['Día 1 — café.md', t('# Día 1\n\ncafé\n')],
      ['notes/empty.md', t('')],
      ['velliq-export-manifest.json', t('{"count": 2}')],
    ]);
    const bytes = writeZipBytes(members);
    const unpacked = unzipSync(bytes);
    expect(Object.keys(unpacked)).toEqual([...members.keys()]);
    for (const [name, data] of members) expect(unpacked[name]).toEqual(data);
    const view = new DataView(bytes.buffer);
    // The first local header: DEFLATE, the UTF-8 flag, 2020-01-01 00:00.
    expect([view.getUint16(6, true), view.getUint16(8, true), view.getUint16(10, true), view.getUint16(12, true)]).toEqual([
      0x0800,
      8,
      0,
      (40 << 9) | (1 << 5) | 1,
    ]);
    const { execFileSync } = await import('node:child_process');
    const { mkdtempSync, writeFileSync, rmSync } = await import('node:fs');
    const dir = mkdtempSync(`${(await import('node:os')).tmpdir()}/velliq-zip-`);
    try {
      writeFileSync(`${dir}/a.zip`, bytes);
      const listing = execFileSync(
        'python3',
        [
          '-c',
          'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(z.testzip()); print("|".join(i.filename+":"+str(i.compress_type) for i in z.infolist()))',
          `${dir}/a.zip`,
        ],
        {
          encoding: 'utf8',
        },
      );
      expect(listing.trim().split('\n')).toEqual(['None', [...members.keys()].map((n) => `${n}:8`).join('|')]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
