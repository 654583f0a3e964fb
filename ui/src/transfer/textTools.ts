// Text helpers shared by the parsers.
import { slugifyTag } from '../store/tags/foreignNames';

const decoder = new TextDecoder('utf-8');

/** Lenient UTF-8 (invalid bytes become U+FFFD), without one leading byte-order mark. */
export function decodeUtf8(bytes: Uint8Array): string {
  const text = decoder.decode(bytes);
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** Trims, then removes one pair of matching double or single quotes around the value. */
export function unquote(value: string): string {
  const v = value.trim();
  if (v.length >= 2 && (v[0] === '"' || v[0] === "'") && v[v.length - 1] === v[0]) return v.slice(1, -1);
  return v;
}

/** A front matter block read as keys (lower case) and raw values, plus the text after it. */
export interface Frontmatter {
  found: boolean;
  /** Each key's value; list keys (an empty value followed by "- item" lines) hold the items. */
  values: Map<string, string | string[]>;
  body: string;
}

const BLOCK = /^---\r?\n([\s\S]*?)\r?\n---(?:\r?\n|$)/;
const BLOCK_EMPTY = /^---\r?\n---(?:\r?\n|$)/;
const KEY_LINE = /^([A-Za-z_][A-Za-z0-9_-]*) *: *(.*)$/;
const LIST_ITEM = /^\s*- *(.*)$/;

/** Splits off a leading front matter block ("---" lines around key: value lines). */
export function readFrontmatter(text: string): Frontmatter {
  const match = BLOCK_EMPTY.exec(text) ?? BLOCK.exec(text);
  if (!match) return { found: false, values: new Map(), body: text };
  const values = new Map<string, string | string[]>();
  const lines = (match[1] ?? '').split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const m = KEY_LINE.exec(lines[i].replace(/\r$/, ''));
    if (!m) continue;
    const key = m[1].toLowerCase();
    const value = m[2].trim();
    if (value === '') {
      const items: string[] = [];
      while (i + 1 < lines.length) {
        const item = LIST_ITEM.exec(lines[i + 1].replace(/\r$/, ''));
        if (!item) break;
        items.push(unquote(item[1]));
        i++;
      }
      values.set(key, items.length > 0 ? items : '');
    } else {
      values.set(key, value);
    }
  }
  return { found: true, values, body: text.slice(match[0].length) };
}

/** The items of a list value: a bracketed list, an indented "-" list or a single value. */
export function listValue(value: string | string[] | undefined): string[] {
  if (value === undefined) return [];
  if (Array.isArray(value)) return value.filter((v) => v !== '');
  const v = value.trim();
  if (v === '') return [];
  if (v.startsWith('[') && v.endsWith(']')) {
    return v
      .slice(1, -1)
      .split(',')
      .map(unquote)
      .filter((t) => t !== '');
  }
  return [unquote(v)];
}

/** Tags from front matter items: one leading "#" dropped, slugified, empties dropped. */
export function frontmatterTags(value: string | string[] | undefined): string[] {
  return listValue(value)
    .map((t) => slugifyTag(t.replace(/^#/, '')))
    .filter((t) => t !== '');
}

/** The front matter's title and tags and the text after it. */
export function stripFrontmatter(text: string): { title: string | null; tags: string[]; body: string } {
  const fm = readFrontmatter(text);
  const rawTitle = fm.values.get('title');
  const title = typeof rawTitle === 'string' ? unquote(rawTitle) : '';
  const tagValues = [...frontmatterTags(fm.values.get('tags')), ...frontmatterTags(fm.values.get('tag'))];
  return { title: title === '' ? null : title, tags: [...new Set(tagValues)], body: fm.body };
}

/** The body when it already starts with a level-1 heading, else "# title" and an empty line above it. */
export function ensureH1(body: string, title: string): string {
  const trimmed = body.replace(/^\s+/, '');
  if (/^#[ \t]+\S/.test(trimmed)) return trimmed;
  return `# ${title}\n\n${trimmed}`;
}

/** The folder part of a path ("" when there is none). */
export function parentDir(path: string): string {
  const i = path.lastIndexOf('/');
  return i < 0 ? '' : path.slice(0, i);
}

/** The last segment of a path. */
export function basename(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}
