import { XMLParser } from 'fast-xml-parser';
import { slugifyTag } from '../../store/tags/foreignNames';
import { decodeUtf8, ensureH1 } from '../textTools';
import { ParseFailure, type ParsedEntry } from '../importTypes';
import { createConverter, htmlToMarkdown } from './htmlToMarkdown';
import type TurndownService from 'turndown';

// Entities stay unexpanded: a document type cannot define entities that grow
// into gigabytes. The five predefined ones and character references are
// decoded by hand where text is read.
const parser = new XMLParser({
  ignoreAttributes: true,
  processEntities: false,
  htmlEntities: false,
  parseTagValue: false,
  parseAttributeValue: false,
  trimValues: true,
  isArray: (name) => name === 'note' || name === 'tag',
});

const PREDEFINED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

/** Decodes the predefined XML entities and numeric character references; anything else stays as written. */
export function decodeXmlEntities(text: string): string {
  return text.replace(/&(#x[0-9a-f]{1,6}|#[0-9]{1,7}|amp|lt|gt|quot|apos);/gi, (whole, name: string) => {
    if (name[0] !== '#') return PREDEFINED[name.toLowerCase()] ?? whole;
    const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
    return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : whole;
  });
}

let converter: TurndownService | null = null;
// Invisible text that keeps an empty Evernote element from being dropped; never written out.
const MARKER = '\u2063';

function enexConverter(): TurndownService {
  if (converter) return converter;
  const service = createConverter();
  service.addRule('enTodo', {
    filter: (node) => node.nodeName === 'EN-TODO',
    replacement: (content, node) =>
      `${(node as Element).getAttribute('checked') === 'true' ? '- [x] ' : '- [ ] '}${content.replace(MARKER, '')}`,
  });
  service.addRule('enMedia', {
    filter: (node) => node.nodeName === 'EN-MEDIA',
    replacement: (content) => `\`[image (not imported)]\`${content.replace(MARKER, '')}`,
  });
  service.addRule('enCrypt', {
    filter: (node) => node.nodeName === 'EN-CRYPT',
    replacement: () => '`[encrypted block (not imported)]`',
  });
  converter = service;
  return service;
}

function textOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return '';
}

/** The note's markup between its en-note tags, with self-closing Evernote elements opened and closed. */
function noteMarkup(content: string): string {
  let markup = content.includes('<en-note') || !content.includes('&lt;') ? content : decodeXmlEntities(content);
  markup = markup.replace(/<\?xml[\s\S]*?\?>/i, '').replace(/<!DOCTYPE[^>]*>/i, '');
  const open = /<en-note\b[^>]*>/i.exec(markup);
  if (open) markup = markup.slice(open.index + open[0].length);
  const close = markup.search(/<\/en-note\s*>/i);
  if (close >= 0) markup = markup.slice(0, close);
  // An HTML parser would read "<en-todo/>" as an open element swallowing what
  // follows, and the converter drops elements without text: give each a marker.
  return markup
    .replace(/<(en-todo|en-media)\b([^>]*?)\/>/gi, `<$1$2>${MARKER}</$1>`)
    .replace(/<(en-todo|en-media)\b([^>]*)><\/\1\s*>/gi, `<$1$2>${MARKER}</$1>`);
}

/** Notes from an Evernote export: title, tags and the note's content as Markdown. */
export function parseEnexFile(bytes: Uint8Array): ParsedEntry[] {
  let data: unknown;
  try {
    data = parser.parse(decodeUtf8(bytes), true);
  } catch {
    throw new ParseFailure('enex_xml_parse_failed', 'parse_error');
  }
  const root = (data as Record<string, unknown> | null)?.['en-export'];
  const notes = root !== null && typeof root === 'object' ? (root as { note?: unknown }).note : undefined;
  if (!Array.isArray(notes) || notes.length === 0) throw new ParseFailure('enex_empty', 'parse_error');
  const out: ParsedEntry[] = [];
  for (const note of notes) {
    if (note === null || typeof note !== 'object') continue;
    const { title, tag, content } = note as { title?: unknown; tag?: unknown; content?: unknown };
    const heading = decodeXmlEntities(textOf(title).trim()) || 'Untitled';
    const tags = (Array.isArray(tag) ? tag : [])
      .filter((t): t is string => typeof t === 'string')
      .map((t) => slugifyTag(decodeXmlEntities(t)))
      .filter((t) => t !== '');
    const markup = noteMarkup(textOf(content));
    let markdown: string;
    try {
      markdown = htmlToMarkdown(enexConverter(), markup);
    } catch (error) {
      // A hostile note refuses the whole file: its other notes could hide the same trap.
      if (error instanceof ParseFailure) throw error;
      markdown = markup.replace(/<[^>]*>/g, '');
    }
    out.push({ type: 'note', body: ensureH1(markdown.trim(), heading), tags, date: null });
  }
  return out;
}
