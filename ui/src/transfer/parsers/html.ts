import { decodeUtf8, ensureH1 } from '../textTools';
import { ParseFailure, type ParsedEntry } from '../importTypes';
import { createConverter, htmlToMarkdown } from './htmlToMarkdown';

const SCRIPT = /<script\b[\s\S]*?(?:<\/script\s*>|$)/gi;
const STYLE = /<style\b[\s\S]*?(?:<\/style\s*>|$)/gi;
const CLASS_ATTRIBUTE = /\bclass\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i;

/**
 * Removes each opening `tag` whose class attribute contains `word`, and with
 * `untilClose` everything up to the next closing tag. One forward scan, so
 * hostile input with thousands of unclosed tags stays linear.
 */
export function removeTagsWithClass(html: string, tag: string, word: string, untilClose: boolean): string {
  const lower = html.toLowerCase();
  const open = `<${tag}`;
  const close = `</${tag}`;
  let out = '';
  let from = 0;
  for (;;) {
    const start = lower.indexOf(open, from);
    if (start < 0) break;
    const after = lower.charCodeAt(start + open.length);
    const end = lower.indexOf('>', start);
    if (end < 0) break;
    const isTag = Number.isNaN(after) || /[\s/>]/.test(String.fromCharCode(after));
    const cls = isTag ? CLASS_ATTRIBUTE.exec(html.slice(start, end)) : null;
    if (!cls || !(cls[1] ?? cls[2] ?? cls[3]).toLowerCase().includes(word)) {
      out += html.slice(from, end + 1);
      from = end + 1;
      continue;
    }
    out += html.slice(from, start);
    if (!untilClose) {
      from = end + 1;
      continue;
    }
    const closing = lower.indexOf(close, end);
    const closingEnd = closing < 0 ? -1 : lower.indexOf('>', closing);
    from = closingEnd < 0 ? html.length : closingEnd + 1;
  }
  return out + html.slice(from);
}

let converter: ReturnType<typeof createConverter> | null = null;

/** One note from an HTML page (Notion's page exports among others), titled by the file name. */
export function parseHtmlFile(bytes: Uint8Array, name: string): ParsedEntry[] {
  const html = decodeUtf8(bytes).replace(SCRIPT, '').replace(STYLE, '');
  const cleaned = removeTagsWithClass(removeTagsWithClass(html, 'img', 'page-cover-image', false), 'table', 'properties', true);
  let markdown: string;
  try {
    converter ??= createConverter();
    markdown = htmlToMarkdown(converter, cleaned);
  } catch (error) {
    if (error instanceof ParseFailure) throw error;
    throw new ParseFailure(`html_convert_failed: ${error instanceof Error ? error.message : String(error)}`, 'parse_error');
  }
  const title = name.replace(/\.html?$/i, '');
  return [{ type: 'note', body: ensureH1(markdown.trim(), title), tags: [], date: null }];
}
