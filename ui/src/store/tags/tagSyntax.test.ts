import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { extractTags, validateTagName } from './tagSyntax';
import { naturalCompare } from './naturalCompare';

describe('extractTags', () => {
  it.each([
    ['plain tags in natural order', 'see #beta and #alpha', ['alpha', 'beta']],
    ['heading marker is no tag', '# Heading\n## Sub', []],
    ['glued to a letter is no tag', 'a#b x9#y', []],
    ['double hash carries the tag', '##x', ['x']],
    ['trailing slash is not part of the path', '#x/ and #y/z/', ['x', 'y/z']],
    ['digits only', '#2026 #7', ['7', '2026']],
    ['case variants are two tags, first occurrence first', '#Work and #work', ['Work', 'work']],
    ['case variants keep first-occurrence order', '#work and #Work', ['work', 'Work']],
    ['duplicates collapse', '#a #a/b #a', ['a', 'a/b']],
    ['punctuation ends a tag', '(#a), #b. #c!', ['a', 'b', 'c']],
    ['fenced block carries no tags', 'x\n```\n#inside\n```\n#outside', ['outside']],
    ['two fenced blocks', '```#a``` #b ```#c```', ['b']],
    ['unclosed fence is ordinary text', '```\n#open', ['open']],
    ['tag right after a closing fence', 'x```code```#after', ['after']],
    ['numeric order of digit runs', '#v10 #v9 #v1', ['v1', 'v9', 'v10']],
  ])('%s', (_name, text, tags) => {
    expect(extractTags(text)).toEqual(tags);
  });
});

describe('validateTagName', () => {
  it.each([
    [42, 'Invalid tag name'],
    [null, 'Invalid tag name'],
    ['', 'Tag name cannot be empty'],
    ['   \t', 'Tag name cannot be empty'],
    [' #work ', 'Do not include the # prefix'],
    ['a'.repeat(201), 'Tag name is too long'],
    ['a//b', 'Use only letters, numbers, dash, underscore, or /'],
    ['/a', 'Use only letters, numbers, dash, underscore, or /'],
    ['a/', 'Use only letters, numbers, dash, underscore, or /'],
    ['café', 'Use only letters, numbers, dash, underscore, or /'],
    ['two words', 'Use only letters, numbers, dash, underscore, or /'],
  ])('%j is refused with its reason', (candidate, reason) => {
    expect(validateTagName(candidate)).toEqual({ ok: false, reason });
  });

  it.each([
    ['work', 'work'],
    ['  work/meet-ings_2 ', 'work/meet-ings_2'],
    ['a'.repeat(200), 'a'.repeat(200)],
    ['a/'.repeat(99) + 'bb', 'a/'.repeat(99) + 'bb'],
  ])('%j is accepted as %j', (candidate, name) => {
    expect(validateTagName(candidate)).toEqual({ ok: true, name });
  });
});

describe('naturalCompare', () => {
  it.each([
    ['a9', 'a10', -1],
    ['Work', 'work', 0],
    ['café', 'cafe', 0],
    ['b', 'A', 1],
  ])('%s vs %s', (a, b, sign) => {
    expect(Math.sign(naturalCompare(a, b))).toBe(sign);
  });
});

describe('extractTags reads exactly what the piecewise reading reads', () => {
  // The reading it replaces: cut the text at fenced blocks with a regular
  // expression, then match tags in each piece outside them.
  const referenceFence = /```[\s\S]*?```/g;
  const referenceTag = /(?<![a-zA-Z0-9])#([a-zA-Z0-9_-]+(?:\/[a-zA-Z0-9_-]+)*)/g;
  function referenceTags(text: string): string[] {
    const seen = new Set<string>();
    let last = 0;
    const outside: string[] = [];
    for (const m of text.matchAll(referenceFence)) {
      outside.push(text.slice(last, m.index));
      last = m.index! + m[0].length;
    }
    outside.push(text.slice(last));
    for (const piece of outside) for (const m of piece.matchAll(referenceTag)) seen.add(m[1]);
    return [...seen].sort(naturalCompare);
  }

  it.each([
    ['empty', ''],
    ['only a hash', '#'],
    ['hash at the very end', 'text #'],
    ['fence opened and never closed', 'a #x ```\n#y\n#z'],
    ['fence closed then opened and never closed', '```#a``` #b ```#c'],
    ['four and five backticks', '````#a```#b`````#c``` #d'],
    ['tag touching a fence on both sides', '#a```#b```#c'],
    ['tag glued to a closing fence and to a letter after it', '```x```#after a```x```b#no'],
    ['slashes at fence edges', '#a/```#b```/c #d/`e`'],
    ['hash glued after "_" and "-"', '#a_#b #c-#d x#e 9#f'],
    ['hashes and slashes in a row', '###a//b #/c #d//e #f/g/'],
    ['non-ASCII around tags', 'é#a #é #b\u00e9c \u{1F600}#d'],
    ['lone surrogates around tags', '\ud800#a #b\udc00 \udc00#c'],
    ['line breaks inside a fence', 'x\n```js\n#in\n```\n#out\n```\n#open'],
  ])('%s', (_name, text) => {
    expect(extractTags(text)).toEqual(referenceTags(text));
  });

  it('on any text built from the characters that matter', () => {
    const piece = fc.constantFrom('#', '`', '```', '/', 'a', 'Z', '7', '_', '-', ' ', '\n', 'é', '\ud800', '\udc00', '#tag', 'x/y');
    fc.assert(
      fc.property(fc.array(piece, { maxLength: 60 }), (parts) => {
        const text = parts.join('');
        expect(extractTags(text)).toEqual(referenceTags(text));
      }),
      { seed: 20261214, numRuns: 2000 },
    );
  });

  it('on a long entry of headings, tags and code', () => {
    const block = '## Section #h\n\nWords #tag/path and (#x), a#no.\n```js\n#in\n```\n#after```\n#in2\n```x\n';
    const text = `${block.repeat(2000)}\`\`\`\n#open ${block}`;
    expect(extractTags(text)).toEqual(referenceTags(text));
  });
});
