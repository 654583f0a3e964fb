import { describe, expect, it } from 'vitest';
import { chunkForInList, inPlaceholders, MAX_IN_PARAMETERS } from './inList';

describe('IN-list chunks', () => {
  it.each([
    [0, []],
    [1, [1]],
    [500, [500]],
    [501, [500, 1]],
    [1200, [500, 500, 200]],
  ])('%i values give slices of %j, in order and without loss', (count, sizes) => {
    const values = Array.from({ length: count }, (_, i) => `id-${i}`);
    const chunks = chunkForInList(values);
    expect(chunks.map((c) => c.length)).toEqual(sizes);
    expect(chunks.flat()).toEqual(values);
    expect(Math.max(0, ...chunks.map((c) => c.length))).toBeLessThanOrEqual(MAX_IN_PARAMETERS);
  });

  it('writes one placeholder per value', () => {
    expect(inPlaceholders(3)).toBe('?, ?, ?');
    expect(inPlaceholders(1)).toBe('?');
  });
});
