import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { splitFencedBlocks } from './fencedBlocks';

// The cut it replaces: fenced blocks found by a regular expression.
function referencePieces(text: string) {
  const pieces: { text: string; fenced: boolean }[] = [];
  let last = 0;
  for (const m of text.matchAll(/```[\s\S]*?```/g)) {
    if (m.index! > last) pieces.push({ text: text.slice(last, m.index), fenced: false });
    pieces.push({ text: m[0], fenced: true });
    last = m.index! + m[0].length;
  }
  if (last < text.length || pieces.length === 0) pieces.push({ text: text.slice(last), fenced: false });
  return pieces;
}

describe('splitFencedBlocks', () => {
  it.each([
    ['empty', ''],
    ['no fence', 'plain #text'],
    ['one block', 'a```b```c'],
    ['block at both ends', '```a``````b```'],
    ['opened and never closed', 'a```b'],
    ['closed, then opened and never closed', '```a```b```c'],
    ['four, five and six backticks', '````a```` `````b``````'],
    ['two backticks are no fence', '``a`` ```b```'],
  ])('cuts %s as the regular expression does', (_name, text) => {
    expect(splitFencedBlocks(text)).toEqual(referencePieces(text));
  });

  it('cuts any text of backticks and letters as the regular expression does, and the pieces join back', () => {
    fc.assert(
      fc.property(fc.array(fc.constantFrom('`', '```', 'a', '\n', '#'), { maxLength: 40 }), (parts) => {
        const text = parts.join('');
        const pieces = splitFencedBlocks(text);
        expect(pieces).toEqual(referencePieces(text));
        expect(pieces.map((p) => p.text).join('')).toBe(text);
      }),
      { seed: 20261214, numRuns: 2000 },
    );
  });
});
