import { describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import { ParseFailure, SKIP_LABELS } from './importTypes';
import { parseEnexFile } from './parsers/enex';
import { parseHtmlFile } from './parsers/html';
import { parseStandardNotesJson } from './parsers/standardNotes';
import { prepareImport } from './prepareImport';

const t = (s: string) => new TextEncoder().encode(s);

const laughs = [
  '<?xml version="1.0"?>',
  '<!DOCTYPE en-export [',
  '<!ENTITY lol "lol">',
  ...Array.from({ length: 9 }, (_, i) => `<!ENTITY lol${i + 1} "${`&lol${i || ''};`.repeat(10)}">`),
  ']>',
  '<en-export><note><title>&lol9;</title><content><![CDATA[<en-note>&lol9;</en-note>]]></content></note></en-export>',
].join('\n');

describe('hostile parser inputs', () => {
  it('an ENEX with nested entity definitions (billion laughs) is read without expanding them', () => {
    const [note] = parseEnexFile(t(laughs));
    expect(note.body.length).toBeLessThan(200);
    expect(note.body).not.toContain('lollol');
  });

  it('an ENEX note cannot smuggle markup out through its content', () => {
    const enex = `<en-export><note><title>x</title><content><![CDATA[<en-note><div onmouseover="steal()">hi</div><script>steal()</script><iframe src="https://evil.example"></iframe><a href="javascript:steal()">link</a></en-note>]]></content></note></en-export>`;
    const [note] = parseEnexFile(t(enex));
    expect(note.body).toBe('# x\n\nhi\n\nlink');
  });

  const nested = (levels: number, open = '<div>', close = '</div>') => `${open.repeat(levels)}core${close.repeat(levels)}`;
  const enexNote = (markup: string) =>
    `<en-export><note><title>Calm</title><content><![CDATA[<en-note>fine</en-note>]]></content></note><note><title>Trap</title><content><![CDATA[<en-note>${markup}</en-note>]]></content></note></en-export>`;

  it.each([
    ['HTML nested 399 levels (the most allowed)', () => parseHtmlFile(t(nested(399)), 'page.html'), 'core'],
    ['HTML nested 400 levels', () => parseHtmlFile(t(nested(400)), 'page.html'), null],
    ['HTML nested 20,000 levels', () => parseHtmlFile(t(nested(20000)), 'page.html'), null],
    ['HTML of 20,000 unclosed elements', () => parseHtmlFile(t('<span><b>'.repeat(10000)), 'page.html'), null],
    ['HTML of lists nested 2,000 deep', () => parseHtmlFile(t(nested(2000, '<ul><li>', '</li></ul>')), 'page.html'), null],
    ['an ENEX whose second note nests 5,000 deep', () => parseEnexFile(t(enexNote(nested(5000)))), null],
    ['an ENEX with a note nested 300 deep', () => parseEnexFile(t(enexNote(nested(300, '<blockquote>', '</blockquote>')))), 'core'],
  ])('%s: converted, or refused as nested too deeply before any conversion', (_name, parse, text) => {
    if (text) {
      expect(parse().at(-1)!.body).toContain(text);
      return;
    }
    expect(parse).toThrow(expect.objectContaining({ name: 'ParseFailure', reason: 'too_deeply_nested' }));
  });

  it('an archive with a deeply nested page imports its other files and names the page under its own reason', async () => {
    const prepared = await prepareImport({ bytes: zipSync({ 'Export/deep.html': t(nested(1000)), 'Export/fine.md': t('# Fine\n') }) });
    expect(prepared.files.map((f) => f.path)).toEqual(['Export/fine.md']);
    expect(prepared.skips).toEqual([{ reason: 'too_deeply_nested', paths: ['Export/deep.html'] }]);
    expect(SKIP_LABELS.too_deeply_nested).toBe('nested too deeply (over 400 levels)');
  });

  it.each([
    ['thousands of unclosed cover images and property tables', '<img class="x" <table class="properties" '.repeat(20000)],
    ['an unclosed script', '<p>before</p><script>while(true){}'],
  ])('HTML with %s ends as a note or a parse error, quickly', (_name, html) => {
    try {
      const [note] = parseHtmlFile(t(html), 'page.html');
      expect(note.body).not.toContain('while(true)');
    } catch (error) {
      expect(error).toBeInstanceOf(ParseFailure);
      expect((error as ParseFailure).reason).toBe('parse_error');
    }
  });

  it('a Standard Notes rich-editor note nested far beyond any real one, and tags that are their own parents, still import', () => {
    const depth = 3000;
    const deep = `{"root":{"children":[${'{"type":"paragraph","children":['.repeat(depth)}{"type":"text","text":"core"}${']}'.repeat(depth)}]}}`;
    const items = [
      { uuid: 'n', content_type: 'Note', content: { title: 'Deep', noteType: 'super', text: deep } },
      {
        uuid: 't1',
        content_type: 'Tag',
        content: {
          title: 'A',
          references: [
            { uuid: 'n', content_type: 'Note' },
            { uuid: 't2', content_type: 'Tag', reference_type: 'TagToParentTag' },
          ],
        },
      },
      {
        uuid: 't2',
        content_type: 'Tag',
        content: { title: 'B', references: [{ uuid: 't1', content_type: 'Tag', reference_type: 'TagToParentTag' }] },
      },
    ];
    const [note] = parseStandardNotesJson(t(JSON.stringify({ items })));
    expect(note.body.startsWith('# Deep\n\n')).toBe(true);
    expect(note.tags).toEqual(['B/A']);
  });
});
