import { describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import { readZipBytes, ArchiveError } from './zipReader';
import { ARCHIVE_TOO_LARGE, MAX_ARCHIVE_BYTES, MAX_MEMBER_BYTES } from './zipLimits';
import { deflatedZeros, rawZip } from './testing/rawZip';

const text = (s: string) => new TextEncoder().encode(s);
const paths = (bytes: Uint8Array) => readZipBytes(bytes).map((m) => m.path);

describe('readZipBytes: what is kept', () => {
  it('keeps files in archive order with their bytes, dropping folders, macOS litter, symlinks and unsafe names', () => {
    const archive = rawZip([
      { name: 'notes/a.md', data: text('# A') },
      { name: 'notes/', data: new Uint8Array(0) },
      { name: '__MACOSX/notes/._a.md', data: text('x') },
      { name: '.DS_Store', data: text('x') },
      { name: 'deep/.DS_Store', data: text('x') },
      { name: 'link.md', data: text('/etc/passwd'), symlink: true },
      { name: '../escape.md', data: text('x') },
      { name: 'a/../../escape.md', data: text('x') },
      { name: 'a\\..\\escape.md', data: text('x') },
      { name: '/etc/passwd', data: text('x') },
      { name: '\\windows.md', data: text('x') },
      { name: 'nul\0.md', data: text('x') },
      { name: `${'é'.repeat(128)}.md`, data: text('x') }, // 256 bytes in UTF-8
      { name: `${'e'.repeat(252)}.md`, data: text('ok') }, // 255 bytes: kept
      { name: 'stored.txt', data: text('plain'), method: 0 },
      { name: 'b.md', data: text('# B') },
    ]);
    const members = readZipBytes(archive);
    expect(members.map((m) => m.path)).toEqual(['notes/a.md', `${'e'.repeat(252)}.md`, 'stored.txt', 'b.md']);
    expect(new TextDecoder().decode(members[2].data)).toBe('plain');
    expect(members[0].size).toBe(3);
  });

  it('turns decomposed names (as macOS writes them) into composed ones', () => {
    const decomposed = 'Cafe\u0301/Re\u0301sume\u0301.md';
    expect(paths(zipSync({ [decomposed]: text('x') }))).toEqual(['Caf\u00e9/R\u00e9sum\u00e9.md']);
  });

  it('opens an archive nested at the top level in place, one level deep only', () => {
    const innermost = zipSync({ 'deep.md': text('x') });
    const inner = zipSync({ 'Export/Page 0123456789abcdef0123456789abcdef.md': text('# Page'), 'again.zip': innermost });
    const outer = zipSync({ 'Export-Part-1.zip': inner, 'folder/Part-2.zip': zipSync({ 'p.md': text('x') }), 'top.md': text('x') });
    expect(paths(outer)).toEqual(['Export/Page 0123456789abcdef0123456789abcdef.md', 'again.zip', 'folder/p.md', 'top.md']);
  });
});

describe('readZipBytes: hostile and damaged archives', () => {
  it('a few kilobytes that inflate past 1 GiB are refused once the kept total passes the limit', () => {
    const kernel = deflatedZeros(10 * 1024 * 1024);
    const members = [
      { name: 'm0.md', deflated: kernel },
      ...Array.from({ length: 110 }, (_, i) => ({ name: `m${i + 1}.md`, deflated: kernel, sameLocalAs: 0 })),
    ];
    const bomb = rawZip(members);
    expect(bomb.length).toBeLessThan(32 * 1024);
    expect(111 * kernel.size).toBeGreaterThan(1024 ** 3);
    expect(() => readZipBytes(bomb)).toThrow(ARCHIVE_TOO_LARGE);
  });

  it.each([
    ['a member just over 50 MiB is dropped while inflating, even when it claims to be small', MAX_MEMBER_BYTES + 1, 1000, false],
    ['a member of exactly 50 MiB is kept', MAX_MEMBER_BYTES, undefined, true],
  ])('%s', (_name, size, declaredSize, kept) => {
    const big = deflatedZeros(size);
    const archive = rawZip([
      { name: 'big.md', deflated: big, declaredSize },
      { name: 'small.md', data: text('x') },
    ]);
    expect(paths(archive)).toEqual(kept ? ['big.md', 'small.md'] : ['small.md']);
  });

  it('kept members totalling one byte over 200 MiB are refused', () => {
    const forty = deflatedZeros(40 * 1024 * 1024);
    const five = [0, 1, 2, 3, 4].map((i) => ({ name: `m${i}.md`, deflated: forty, sameLocalAs: i === 0 ? undefined : 0 }));
    expect(5 * forty.size).toBe(MAX_ARCHIVE_BYTES);
    expect(() => readZipBytes(rawZip([...five, { name: 'one-more.md', data: text('x') }]))).toThrow(ARCHIVE_TOO_LARGE);
  });

  it('the limits hold across a nested archive', () => {
    const forty = deflatedZeros(40 * 1024 * 1024);
    const inner = rawZip([0, 1, 2].map((i) => ({ name: `in${i}.md`, deflated: forty, sameLocalAs: i === 0 ? undefined : 0 })));
    const outer = rawZip([
      { name: 'a.md', deflated: forty },
      { name: 'b.md', deflated: forty, sameLocalAs: 0 },
      { name: 'Part-1.zip', data: inner },
      { name: 'c.md', data: text('x') },
    ]);
    expect(() => readZipBytes(outer)).toThrow(ARCHIVE_TOO_LARGE);
  });

  const good = zipSync({ 'a.md': text('# hello world, long enough to be deflated properly') });
  const flipped = (bytes: Uint8Array, at: number) => {
    const copy = bytes.slice();
    copy[at] ^= 0xff;
    return copy;
  };
  it.each([
    ['empty input', new Uint8Array(0)],
    ['not a ZIP at all', text('just some text that is long enough to have no end record in it at all')],
    ['cut off in the middle', good.subarray(0, good.length - 30)],
    ['a flipped byte in the deflated data', flipped(good, 40)],
    ['a wrong checksum on a stored member', rawZip([{ name: 'a.txt', data: text('abc'), method: 0, crc: 1 }])],
    ['a size that does not match', rawZip([{ name: 'a.txt', data: text('abc'), declaredSize: 4 }])],
    ['an unsupported compression method', rawZip([{ name: 'a.txt', data: text('abc'), method: 12 }])],
    [
      'a central record pointing outside the file',
      (() => {
        const z = rawZip([{ name: 'a.txt', data: text('abc') }]);
        const v = new DataView(z.buffer);
        const central = z.length - 22 - (46 + 5);
        v.setUint32(central + 42, 0x7fffffff, true);
        return z;
      })(),
    ],
  ])('fails clearly on a damaged archive: %s', (_name, bytes) => {
    expect(() => readZipBytes(bytes)).toThrow(ArchiveError);
  });
});
