import fc from 'fast-check';
import v8 from 'node:v8';
import vm from 'node:vm';
import { describe, expect, it } from 'vitest';
import { boundedEditDistance, characterSet, FullTextIndex, fuzzyTolerance } from './fullTextIndex';
import { forEachTermSpan, forEachTokenSpan, tokenize } from './tokenize';

describe('tokenize', () => {
  it.each([
    [
      'tag paths split at "#", "/", "-" and "_"',
      '#work/project-alpha and snake_case',
      ['work', 'project', 'alpha', 'and', 'snake', 'case'],
    ],
    [
      'lower-cases, splits at tabs, line breaks and Unicode spaces',
      'Tea\tTIME\r\nnext\u00a0line\u2003ok',
      ['tea', 'time', 'next', 'line', 'ok'],
    ],
    [
      'Unicode punctuation splits, symbols stay inside the token',
      'élan—vital «quoted» a+b $5 c++',
      ['élan', 'vital', 'quoted', 'a+b', '$5', 'c++'],
    ],
    ['astral letters are kept whole; astral punctuation splits', 'x𝒜y𑁇z', ['x𝒜y', 'z']],
    ['only separators: no tokens', ' #/-_ \n', []],
  ])('%s', (_name, text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
  });

  /** Lower-casing the whole text first, then splitting it: what folding inside the pass must equal. */
  function wholeTextTokens(text: string): string[] {
    const lower = text.toLowerCase();
    const tokens: string[] = [];
    forEachTokenSpan(lower, (start, end) => tokens.push(lower.slice(start, end)));
    return tokens;
  }

  /** The tokens as the index reads them: spans, with ASCII capitals folded where flagged. */
  function indexedTokens(text: string): string[] {
    const tokens: string[] = [];
    forEachTermSpan(text, (source, start, end, foldAscii) => {
      let token = '';
      for (let i = start; i < end; i++) {
        const code = source.charCodeAt(i);
        if (!foldAscii && code >= 65 && code <= 90) throw new Error(`capital left unflagged in ${JSON.stringify(text)}`);
        token += String.fromCharCode(foldAscii && code >= 65 && code <= 90 ? code + 32 : code);
      }
      tokens.push(token);
    });
    return tokens;
  }

  it.each([
    ['mixed ASCII case, digits and signs', 'Meeting MEETING meeTing R2-D2 A+B $5 C++ 3rd'],
    ['dotted capital I grows when lower-cased', 'İstanbul İİ xİy İ-İ'],
    ['sharp s and its capital', 'Straße STRASSE ẞ ß'],
    ['capital sigma: final form at a word end, by its neighbours', 'ΟΔΟΣ ΣΟΦΟΣ Σ AΣ.B AΣ\u0301 AΣ AΣ-b ΑΣ\u00adΒ'],
    ['sigma in a field makes no difference to the other tokens', 'İpsum ΘΕΟΣ Kelvin \u212a DŽ ǅ'],
    ['combining marks and precomposed letters', 'E\u0301cole École ÉCOLE Å Å'],
    ['other scripts and the Kelvin sign', 'ДОМ Дом 東京 \u212aelvin ǅemal ꭰ Ꭰ'],
    ['astral capitals and astral punctuation', '\u{10400}\u{10401}x 𝒜B 𑁇Z'],
    ['lone surrogates stay inside tokens', 'A\ud800B C\udc00D \ud800'],
  ])('folding inside the pass gives the tokens of the lower-cased text: %s', (_name, text) => {
    const expected = wholeTextTokens(text);
    expect(tokenize(text)).toEqual(expected);
    expect(indexedTokens(text)).toEqual(expected);
  });

  it('gives the tokens of the lower-cased text for any mix of capitals, non-ASCII letters, marks and separators', () => {
    const unit = fc.constantFrom(
      ...[
        'A',
        'z',
        'Q',
        '0',
        'İ',
        'ß',
        'ẞ',
        'Σ',
        'σ',
        'ς',
        '\u0301',
        '\u00ad',
        "'",
        '.',
        ' ',
        '-',
        'É',
        '\u212a',
        'ǅ',
        '𝒜',
        '\u{10400}',
        '\ud800',
        '+',
      ],
    );
    fc.assert(
      fc.property(fc.array(unit, { maxLength: 16 }), (units) => {
        const text = units.join('');
        const expected = wholeTextTokens(text);
        expect(tokenize(text)).toEqual(expected);
        expect(indexedTokens(text)).toEqual(expected);
      }),
      { numRuns: 2000 },
    );
  });
});

describe('boundedEditDistance', () => {
  it.each([
    ['meeting', 'meeting', 2, 0],
    ['notes', 'nots', 1, 1],
    ['kitten', 'sitting', 3, 3],
    ['kitten', 'sitting', 2, 3],
    ['abc', 'abcdef', 1, 2],
  ])('%s → %s within %i is %i', (a, b, max, expected) => {
    expect(boundedEditDistance(a, b, max)).toBe(expected);
  });

  it('never passes over a term within the budget: one edit changes at most two bits of the character set', () => {
    const popcount = (v: number) => [...(v >>> 0).toString(2)].filter((b) => b === '1').length;
    const term = fc.string({ unit: fc.constantFrom(...'aeinrstzé09_ß'.split('')), maxLength: 12 });
    fc.assert(
      fc.property(term, term, (a, b) => {
        const distance = boundedEditDistance(a, b, 6);
        if (distance <= 6) expect(popcount(characterSet(a) ^ characterSet(b))).toBeLessThanOrEqual(2 * distance);
      }),
      { seed: 20261214, numRuns: 2000 },
    );
  });

  it('allows 0.2 of the query term length, rounded, at most 6', () => {
    expect([2, 3, 5, 7, 8, 40].map(fuzzyTolerance)).toEqual([0, 1, 1, 1, 2, 6]);
  });
});

type Doc = { id: string; title: string; tags?: string; content: string };
function indexOf(docs: Doc[]): FullTextIndex<{ title: string }> {
  const index = new FullTextIndex<{ title: string }>();
  for (const d of docs) index.add({ id: d.id, title: d.title, tags: d.tags ?? '', content: d.content, stored: { title: d.title } });
  return index;
}
const ids = (index: FullTextIndex<unknown>, q: string) => index.search(q, 30).map((h) => h.id);

const CORPUS: Doc[] = [
  { id: 'meeting', title: 'Meeting notes', content: 'Meeting notes\nAgenda for the weekly sync' },
  { id: 'meet-only', title: 'Meet the team', content: 'Meet the team\nnothing else here' },
  { id: 'tagged', title: 'Roadmap', tags: 'work/project-alpha', content: 'Roadmap\nplans #work/project-alpha' },
  { id: 'body-alpha', title: 'Greek letters', content: 'Greek letters\nalpha beta gamma alpha' },
  { id: 'garden', title: 'Garden', content: 'Garden\ntomatoes and basil' },
];

describe('FullTextIndex queries', () => {
  const index = indexOf(CORPUS);
  it.each([
    ['prefix terms must all match (conjunctive)', 'meet note', ['meeting']],
    ['a single prefix finds both, the closer completion first', 'mee', ['meet-only', 'meeting']],
    ['a tag segment finds the tagged entry first (tag weight over body text)', 'alpha', ['tagged', 'body-alpha']],
    ['eight letters allow two errors', 'tomqtoez', ['garden']],
    ['one typing error in a five-letter term', 'garfen', ['garden']],
    ['two errors in a five-letter term are too many', 'gxrfen', []],
    ['a term no entry has empties the result', 'meeting zebra', []],
    ['blank and punctuation-only queries give nothing', ' #/ ', []],
    ['a term named like an object property is just a term', 'constructor', []],
  ])('%s', (_name, query, expected) => {
    expect(ids(index, query)).toEqual(expected);
  });

  it('ranks a title match above the same word in the body', () => {
    const ranked = indexOf([
      { id: 'body', title: 'Diary', content: 'Diary\nwent to the harbour today' },
      { id: 'title', title: 'Harbour', content: 'Harbour\nboats' },
    ]);
    expect(ids(ranked, 'harbour')).toEqual(['title', 'body']);
  });

  it('holds one lower-case term for every spelling of a word, whatever case or script it came in', () => {
    const folded = indexOf([
      { id: 'caps', title: 'MEETING', content: 'Meeting meetING' },
      { id: 'lower', title: 'x', content: 'meeting' },
      { id: 'greek', title: 'y', content: 'ΟΔΟΣ οδος İzmir' },
    ]);
    // meeting, x, y, οδος and i̇zmir: capitals never become terms of their own.
    expect(folded.termCount).toBe(5);
    expect(ids(folded, 'MEET')).toEqual(['caps', 'lower']);
    expect(folded.search('Meeting', 5)[0].match).toEqual({ meeting: ['title', 'content'] });
    expect(ids(folded, 'Οδος')).toEqual(['greek']);
  });

  it('ranks an exact match above a prefix or fuzzy one', () => {
    const ranked = indexOf([
      { id: 'prefix', title: 'a', content: 'cartography' },
      { id: 'fuzzy', title: 'b', content: 'cars' },
      { id: 'exact', title: 'c', content: 'cart' },
    ]);
    expect(ids(ranked, 'cart')).toEqual(['exact', 'fuzzy', 'prefix']);
  });

  it('reports per matched term the fields it matched in, and the first term', () => {
    const [hit] = index.search('alpha road', 30);
    expect(hit.id).toBe('tagged');
    expect(hit.match).toEqual({ alpha: ['tags', 'content'], roadmap: ['title', 'content'] });
    expect(hit.firstTerm).toBe('alpha');
  });
});

describe('FullTextIndex changes', () => {
  it('replaces, removes and re-adds documents; terms of removed text stop matching', () => {
    const index = indexOf(CORPUS);
    index.search('garden', 1); // the dictionary is built before the changes below
    index.add({ id: 'garden', title: 'Orchard', tags: '', content: 'Orchard\napples', stored: { title: 'Orchard' } });
    expect(ids(index, 'tomatoes')).toEqual([]);
    expect(ids(index, 'apples')).toEqual(['garden']);
    expect(ids(index, 'orch')).toEqual(['garden']);
    expect(index.remove('garden')).toBe(true);
    expect(index.remove('garden')).toBe(false);
    expect(ids(index, 'apples')).toEqual([]);
    expect(ids(index, 'orch')).toEqual([]);
    index.add({ id: 'garden', title: 'Orchard', tags: '', content: 'Orchard\napples', stored: { title: 'Orchard' } });
    expect(ids(index, 'appl')).toEqual(['garden']);
    expect(index.documentCount).toBe(CORPUS.length);
  });

  // Each change lands right after a query has read the posting lists, so a
  // change that leaves the lists as they were read shows up in the next query.
  type Change = ['add', Doc] | ['remove', string];
  const roadmapAgain: Doc = { id: 'tagged', title: 'Roadmap', content: 'Roadmap\nalpha meeting garden' };
  const newcomer: Doc = { id: 'newcomer', title: 'Meeting garden', content: 'Meeting garden\nalpha notes' };
  it.each<[string, Change[]]>([
    ['a removal whose terms other entries still hold', [['remove', 'body-alpha']]],
    ['a replacement under the same id', [['add', roadmapAgain]]],
    [
      'a removal, then a new entry in the freed place',
      [
        ['remove', 'garden'],
        ['add', newcomer],
      ],
    ],
    ['an addition only', [['add', newcomer]]],
  ])('right after a query, %s ranks exactly as an index built from the survivors', (_name, changes) => {
    const queries = ['meeting', 'alpha', 'garden', 'notes', 'mee'];
    const scores = (index: FullTextIndex<unknown>, query: string) =>
      Object.fromEntries(index.search(query, 30).map((hit) => [hit.id, Math.round(hit.score * 1e9)]));
    const index = indexOf(CORPUS);
    const survivors = new Map(CORPUS.map((doc) => [doc.id, doc]));
    for (const change of changes) {
      for (const query of queries) scores(index, query);
      if (change[0] === 'add') {
        index.add({ ...change[1], tags: change[1].tags ?? '', stored: { title: change[1].title } });
        survivors.set(change[1].id, change[1]);
      } else {
        index.remove(change[1]);
        survivors.delete(change[1]);
      }
      const fresh = indexOf([...survivors.values()]);
      for (const query of queries) expect(scores(index, query), query).toEqual(scores(fresh, query));
    }
  });

  it('stays consistent through many random changes (checked against a plain scan)', () => {
    const words = ['red', 'green', 'blue', 'cyan', 'teal', 'navy', 'gold', 'rose', 'lime', 'plum'];
    let seed = 7;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) >>> 0) % n;
    const index = new FullTextIndex<null>();
    const truth = new Map<string, Set<string>>();
    for (let step = 0; step < 600; step++) {
      const id = `d${random(40)}`;
      if (random(4) === 0) {
        index.remove(id);
        truth.delete(id);
      } else {
        const text = Array.from({ length: 1 + random(5) }, () => words[random(words.length)]).join(' ');
        index.add({ id, title: '', tags: '', content: text, stored: null });
        truth.set(id, new Set(text.split(' ')));
      }
      if (step % 25 === 0) {
        for (const word of words) {
          const expected = [...truth].filter(([, set]) => [...set].some((t) => t === word || t.startsWith(word))).map(([d]) => d);
          // Words are four letters or fewer: a fuzzy match may add near neighbours, never drop a true one.
          expect(ids(index, word)).toEqual(expect.arrayContaining(expected));
          expect(new Set(index.search(word, 100).map((h) => h.id)).size).toBe(index.search(word, 100).length);
        }
      }
    }
    expect(index.documentCount).toBe(truth.size);
  });

  it('after any mix of adds, replacements, removals and queries, ranks exactly as an index built from the survivors', () => {
    const words = ['red', 'reed', 'green', 'greet', 'blue', 'blues', 'teal', 'tea', 'gold', 'golden'];
    const queries = ['re', 'green', 'blue tea', 'gold', 'greeen', 'te'];
    let seed = 11;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) >>> 0) % n;
    const text = () => Array.from({ length: 1 + random(6) }, () => words[random(words.length)]).join(' ');
    const scores = (index: FullTextIndex<null>, query: string) =>
      Object.fromEntries(index.search(query, 1000).map((hit) => [hit.id, Math.round(hit.score * 1e9)]));
    const index = new FullTextIndex<null>();
    const survivors = new Map<string, { title: string; tags: string; content: string }>();
    for (let step = 0; step < 400; step++) {
      const id = `d${random(30)}`;
      const roll = random(10);
      if (roll < 3) {
        // Removed also right after being added, before any query has read its terms.
        index.remove(id);
        survivors.delete(id);
      } else {
        const doc = { title: words[random(words.length)], tags: random(2) ? words[random(words.length)] : '', content: text() };
        index.add({ id, ...doc, stored: null });
        survivors.set(id, doc);
      }
      if (roll === 9 || step % 37 === 0) {
        const fresh = new FullTextIndex<null>();
        for (const [survivor, doc] of survivors) fresh.add({ id: survivor, ...doc, stored: null });
        for (const query of queries) expect(scores(index, query), `${query} at step ${step}`).toEqual(scores(fresh, query));
      }
    }
  });

  it('keeps only its terms of a text, not the text a long new term was cut from', () => {
    v8.setFlagsFromString('--expose-gc');
    const collect = vm.runInNewContext('gc') as () => void;
    const heldAfter = (build: () => unknown) => {
      collect();
      const before = process.memoryUsage().heapUsed;
      const kept = build();
      collect();
      const held = process.memoryUsage().heapUsed - before;
      expect(kept).toBeTruthy();
      return held;
    };
    // 200 entries of 50,000 characters, each with one long word of its own.
    const filler = 'abc '.repeat(12_500);
    const held = heldAfter(() => {
      const index = new FullTextIndex<null>();
      for (let i = 0; i < 200; i++) {
        const word = `longword${String(i).padStart(6, '0')}x`;
        index.add({ id: String(i), title: '', tags: '', content: `${filler}${word} ${filler}`, stored: null });
      }
      return index;
    });
    // The texts alone are 200 × 100,000 bytes; the index needs a small part of one.
    expect(held).toBeLessThan(2_000_000);
  });
});
