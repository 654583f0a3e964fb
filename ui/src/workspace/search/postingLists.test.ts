import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { PostingLists } from './postingLists';

/** The pairs of one list, read in place. */
function pairsOf(lists: PostingLists, termId: number): number[] {
  const start = lists.at(termId);
  return Array.from(lists.values.subarray(start, start + lists.length(termId)));
}

type Step =
  | { kind: 'append'; termId: number; slot: number; packed: number }
  | { kind: 'remove'; termId: number; pick: number }
  | { kind: 'clear'; termId: number }
  | { kind: 'trim' };

const TERMS = 40;
const step: fc.Arbitrary<Step> = fc.oneof(
  {
    weight: 12,
    arbitrary: fc.record({
      kind: fc.constant('append' as const),
      termId: fc.nat(TERMS - 1),
      slot: fc.nat(5000),
      packed: fc.integer({ min: 0, max: 2 ** 31 - 1 }),
    }),
  },
  { weight: 4, arbitrary: fc.record({ kind: fc.constant('remove' as const), termId: fc.nat(TERMS - 1), pick: fc.nat(1000) }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('clear' as const), termId: fc.nat(TERMS - 1) }) },
  { weight: 1, arbitrary: fc.constant({ kind: 'trim' as const }) },
);

describe('PostingLists', () => {
  it('keeps every list as a plain array would be after the same appends, removals, clears and trims', () => {
    fc.assert(
      fc.property(fc.array(step, { maxLength: 3000 }), (steps) => {
        // A small pool, so lists move and the pool is compacted and grown often.
        const lists = new PostingLists(16);
        const model: number[][] = Array.from({ length: TERMS }, () => []);
        for (const s of steps) {
          if (s.kind === 'append') {
            lists.append(s.termId, s.slot, s.packed);
            model[s.termId].push(s.slot, s.packed);
          } else if (s.kind === 'remove') {
            const list = model[s.termId];
            // A slot that is in the list, or one that is not (nothing changes).
            const slot = list.length > 0 && s.pick % 4 !== 0 ? list[2 * (s.pick % (list.length / 2))] : 5001;
            const i = list.indexOf(slot);
            if (i !== -1 && i % 2 === 0) {
              list[i] = list[list.length - 2];
              list[i + 1] = list[list.length - 1];
              list.length -= 2;
            }
            expect(lists.removeSlot(s.termId, slot)).toBe(list.length);
          } else if (s.kind === 'clear') {
            lists.clear(s.termId);
            model[s.termId] = [];
          } else lists.trim();
        }
        for (let termId = 0; termId < TERMS; termId++) expect(pairsOf(lists, termId)).toEqual(model[termId]);
      }),
      { seed: 17, numRuns: 300 },
    );
  });

  it('gives back the room a large build leaves idle and still appends in place afterwards', () => {
    const lists = new PostingLists();
    // A long list grown one pair at a time, then many short ones: moves leave room behind.
    for (let slot = 0; slot < 200_000; slot++) lists.append(0, slot, slot * 3);
    for (let termId = 1; termId < 5000; termId++) for (let slot = 0; slot < 20; slot++) lists.append(termId, slot, termId);
    const held = 2 * 200_000 + 4999 * 40;
    expect(lists.values.length).toBeGreaterThan(held * 1.5);
    lists.trim();
    expect(lists.values.length).toBeLessThan(held * 1.3);
    lists.append(0, 7, 8);
    expect(pairsOf(lists, 0).slice(-4)).toEqual([199_999, 599_997, 7, 8]);
    expect(pairsOf(lists, 4999)).toEqual(Array.from({ length: 20 }, (_, slot) => [slot, 4999]).flat());
  });
});
