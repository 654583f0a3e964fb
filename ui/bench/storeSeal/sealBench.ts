// What the save of a long entry costs in the store: sealing it and reading its
// tags, each against a same-run reference of the same size (the
// regular-expression tag reading the walk replaced; the bare UTF-8 encoding;
// opening the sealed text).
import { decrypt, encrypt, loadCipher } from '../../src/store/cipher';
import { extractTags } from '../../src/store/tags/tagSyntax';
import { naturalCompare } from '../../src/store/tags/naturalCompare';
import { bigEntryText } from '../page/editorBenchShared';

const ROUNDS = 15;

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** The tag reading that was replaced: the text cut at fences, each piece matched. */
function regexTags(text: string): string[] {
  const seen = new Set<string>();
  let last = 0;
  const outside: string[] = [];
  for (const m of text.matchAll(/```[\s\S]*?```/g)) {
    outside.push(text.slice(last, m.index));
    last = m.index! + m[0].length;
  }
  outside.push(text.slice(last));
  for (const piece of outside) for (const m of piece.matchAll(/(?<![a-zA-Z0-9])#([a-zA-Z0-9_-]+(?:\/[a-zA-Z0-9_-]+)*)/g)) seen.add(m[1]);
  return [...seen].sort(naturalCompare);
}

/** Runs every measurement over a 1 MB entry (ASCII, and with one character beyond it); resolves with figures in ms. */
export async function runSealBench(): Promise<Record<string, number>> {
  await loadCipher();
  const key = crypto.getRandomValues(new Uint8Array(32));
  const ascii = bigEntryText();
  // One "é" makes the engine hold the whole text as two-byte units, as a real journal often is.
  const wide = `${ascii.slice(0, -1)}é`;
  const steps: Array<[string, () => unknown]> = [];
  for (const [label, text] of [
    ['ASCII', ascii],
    ['non-ASCII', wide],
  ] as const) {
    const sealed = encrypt(text, key);
    steps.push(
      [`seal 1 MB ${label} entry`, () => encrypt(text, key)],
      [`read tags of 1 MB ${label} entry`, () => extractTags(text)],
      [`read tags of 1 MB ${label} entry, piecewise regex (reference)`, () => regexTags(text)],
      [`UTF-8 encode 1 MB ${label} entry (reference)`, () => new TextEncoder().encode(text)],
      [`open 1 MB ${label} entry (reference)`, () => decrypt(sealed, key)],
    );
  }
  const samples = new Map<string, number[]>(steps.map(([name]) => [name, []]));
  // Alternated rounds, so a burst of load falls on every step alike.
  for (let round = 0; round < ROUNDS + 2; round++) {
    for (const [name, step] of steps) {
      const started = performance.now();
      step();
      const spent = performance.now() - started;
      if (round >= 2) samples.get(name)!.push(spent);
    }
  }
  return Object.fromEntries([...samples].map(([name, values]) => [name, Number(median(values).toFixed(2))]));
}
