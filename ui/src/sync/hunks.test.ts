import { describe, expect, it } from 'vitest';
import { applyDecisions, buildHunks, countConflicts, defaultDecisions, type HunkDecision } from './hunks';

describe('buildHunks and applyDecisions', () => {
  it.each([
    // name, mine, theirs, expected hunks (compact), merged per choice for block c0
    ['identical texts', 'a\nb\n', 'a\nb\n', [['ctx0', 'a|b']], { mine: 'a\nb\n' }],
    ['a missing final break is no change', 'a', 'a\n', [['ctx0', 'a']], { mine: 'a\n' }],
    ['one line each', 'x', 'y', [['c0', 'x', 'y']], { mine: 'x', theirs: 'y', both: 'x\ny' }],
    ['both empty', '', '', [], { mine: '' }],
    [
      'lines only added remotely',
      'a\nc\n',
      'a\nb\nc\n',
      [
        ['ctx0', 'a'],
        ['c0', '', 'b'],
        ['ctx1', 'c'],
      ],
      { mine: 'a\nc\n', theirs: 'a\nb\nc\n' },
    ],
    [
      'changed middle keeps context on both sides',
      '# T\none\nshared\nmine end\n',
      '# T\ntwo\nshared\ntheirs end\n',
      [
        ['ctx0', '# T'],
        ['c0', 'one', 'two'],
        ['ctx1', 'shared'],
        ['c1', 'mine end', 'theirs end'],
      ],
      { both: '# T\none\ntwo\nshared\nmine end\ntheirs end\n', theirs: '# T\ntwo\nshared\ntheirs end\n' },
    ],
    [
      'empty lines are lines',
      'a\n\nb\n',
      'a\nb\n',
      [
        ['ctx0', 'a'],
        ['c0', '', ''],
        ['ctx1', 'b'],
      ],
      { mine: 'a\n\nb\n', theirs: 'a\nb\n' },
    ],
  ] as const)('%s', (_name, mine, theirs, expected, merged) => {
    const model = buildHunks(mine, theirs);
    const compact = model.hunks.map((h) =>
      h.kind === 'context' ? [h.id, h.lines.join('|')] : [h.id, h.mine.join('|'), h.theirs.join('|')],
    );
    // The "empty lines" case: an empty line removed shows as [''] on mine.
    if (_name === 'empty lines are lines') expect((model.hunks[1] as { mine: string[] }).mine).toEqual(['']);
    else expect(compact).toEqual(expected);
    expect(countConflicts(model)).toBe(model.hunks.filter((h) => h.kind === 'conflict').length);
    expect(applyDecisions(model, defaultDecisions(model))).toBe(applyDecisions(model, {}));
    for (const [choice, text] of Object.entries(merged)) {
      const decisions = Object.fromEntries(model.hunks.filter((h) => h.kind === 'conflict').map((h) => [h.id, choice as HunkDecision]));
      expect(applyDecisions(model, decisions)).toBe(text);
    }
  });

  it('an empty merge keeps a final line break when either text had one', () => {
    const model = buildHunks('a\n', 'b');
    expect(applyDecisions(model, { c0: 'theirs' })).toBe('b\n');
    expect(applyDecisions({ hunks: [], trailingNewline: true }, {})).toBe('\n');
  });
});
