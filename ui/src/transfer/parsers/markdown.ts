import { decodeUtf8, ensureH1, stripFrontmatter } from '../textTools';
import type { ParsedEntry } from '../importTypes';

// Notion appends " <32 hex digits>" to every page name it exports.
const NOTION_ID = /\s+[0-9a-f]{32}(\.(?:md|markdown|txt))$/i;
const MARKDOWN_EXT = /\.(?:md|markdown|txt)$/i;

/** One note from a Markdown file: front matter title and tags, else the file name as title. */
export function parseMarkdownFile(bytes: Uint8Array, name: string): ParsedEntry[] {
  const text = decodeUtf8(bytes);
  const cleanName = name.replace(NOTION_ID, '$1');
  const { title, tags, body } = stripFrontmatter(text);
  const heading = title ?? cleanName.replace(MARKDOWN_EXT, '');
  return [{ type: 'note', body: ensureH1(body, heading), tags, date: null }];
}
