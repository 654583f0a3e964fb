// A deterministic corpus of journal-like entries for the search benchmark:
// about 2 KB of Markdown each, drawn from a few thousand words with a long
// tail (names, numbers, typos), a heading, a list and a few tags.

const SYLLABLES = ['ka', 'lo', 'mer', 'tin', 'sa', 'ven', 'ri', 'dol', 'pa', 'ne', 'cor', 'thu', 'bel', 'ia', 'gro', 'wen', 'fi', 'ast'];
const COMMON = (
  'the a and to of in it is that was for on with as at this but be have not from by they we you i my' +
  ' meeting notes plan week today tomorrow project draft review call friend river walk work home idea book'
).split(' ');

/** A small seeded generator, so every run indexes the same text. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
}

/** A vocabulary of `size` made-up words, shortest first. */
export function vocabulary(size: number, random: () => number): string[] {
  const words = new Set<string>();
  while (words.size < size) {
    const parts = 1 + Math.floor(random() * 4);
    let word = '';
    for (let i = 0; i < parts; i++) word += SYLLABLES[Math.floor(random() * SYLLABLES.length)];
    words.add(word);
  }
  return [...words];
}

/** `count` entry texts of about `bytes` characters each. */
export function searchCorpus(count: number, bytes = 2048, seed = 42): string[] {
  const random = seededRandom(seed);
  const words = vocabulary(4000, random);
  // Zipf-like: low indexes far more often, so common words dominate as in prose.
  const pick = () => (random() < 0.45 ? COMMON[Math.floor(random() * COMMON.length)] : words[Math.floor(words.length * random() ** 2.5)]);
  const texts: string[] = [];
  for (let n = 0; n < count; n++) {
    let text = `# ${pick()} ${pick()} ${n}\n\n`;
    while (text.length < bytes - 120) {
      let sentence = '';
      const length = 6 + Math.floor(random() * 14);
      for (let i = 0; i < length; i++) sentence += (i ? ' ' : '') + pick();
      if (random() < 0.1) sentence += ` ${Math.floor(random() * 100000)}`;
      if (random() < 0.05) sentence += ` ${pick()}x${Math.floor(random() * 1000)}`;
      text += random() < 0.15 ? `- ${sentence}\n` : `${sentence[0].toUpperCase()}${sentence.slice(1)}. `;
      if (random() < 0.1) text += '\n\n';
    }
    text += `\n\n#project/${words[n % 50]}-${words[(n * 7) % 300]} #area-${n % 7} #daily\n`;
    // Built by concatenation, the text is a rope until first read; reading a
    // character flattens it now, so the index's measurements do not include that.
    text.charCodeAt(0);
    texts.push(text);
  }
  return texts;
}
