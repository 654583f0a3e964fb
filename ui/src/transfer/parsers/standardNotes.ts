import { slugifyTag } from '../../store/tags/foreignNames';
import { decodeUtf8, ensureH1 } from '../textTools';
import { ParseFailure, type ParsedEntry } from '../importTypes';
import { superNoteToMarkdown } from './superNote';

interface Reference {
  uuid?: unknown;
  content_type?: unknown;
  reference_type?: unknown;
}

interface Item {
  uuid?: unknown;
  content_type?: unknown;
  deleted?: unknown;
  content?: { title?: unknown; text?: unknown; references?: unknown; trashed?: unknown; noteType?: unknown } | unknown;
}

function contentOf(item: Item): Record<string, unknown> {
  return item.content !== null && typeof item.content === 'object' ? (item.content as Record<string, unknown>) : {};
}

function referencesOf(item: Item): Reference[] {
  const refs = contentOf(item).references;
  return Array.isArray(refs) ? (refs.filter((r) => r !== null && typeof r === 'object') as Reference[]) : [];
}

/** Each tag's full path: its own slug under its parent tag's path, parents found through their references. */
function tagPaths(tags: Item[]): Map<Item, string> {
  const byUuid = new Map<unknown, Item>(tags.map((t) => [t.uuid, t]));
  const paths = new Map<Item, string>();
  const pathOf = (tag: Item, seen: Set<Item>): string => {
    const known = paths.get(tag);
    if (known !== undefined) return known;
    const own = slugifyTag(String(contentOf(tag).title ?? ''));
    const parentRef = referencesOf(tag).find((r) => r.content_type === 'Tag' && r.reference_type === 'TagToParentTag');
    const parent = parentRef ? byUuid.get(parentRef.uuid) : undefined;
    seen.add(tag);
    // A cycle of parents (only a damaged file has one) ends the path where it closes.
    const parentPath = parent && !seen.has(parent) ? pathOf(parent, seen) : '';
    const path = own === '' ? '' : parentPath ? `${parentPath}/${own}` : own;
    paths.set(tag, path);
    return path;
  };
  for (const tag of tags) pathOf(tag, new Set());
  return paths;
}

/**
 * Notes from a Standard Notes backup: every live note with text, titled by
 * its title and tagged by the tags that reference it (nested tags as paths).
 * Notes of the rich editor are converted from their editor state to
 * Markdown; trashed and deleted notes are left out.
 */
export function parseStandardNotesJson(bytes: Uint8Array): ParsedEntry[] {
  let data: unknown;
  try {
    data = JSON.parse(decodeUtf8(bytes));
  } catch {
    throw new ParseFailure('sn_invalid_json', 'unknown_json_format');
  }
  const rawItems = (data as { items?: unknown } | null)?.items;
  if (!Array.isArray(rawItems)) throw new ParseFailure('sn_no_items', 'unknown_json_format');
  const items = rawItems.filter((i) => i !== null && typeof i === 'object') as Item[];
  const tags = items.filter((i) => i.content_type === 'Tag' && i.deleted !== true);
  const paths = tagPaths(tags);
  const tagsOfNote = new Map<unknown, string[]>();
  for (const tag of tags) {
    const path = paths.get(tag);
    if (!path) continue;
    for (const ref of referencesOf(tag)) {
      if (ref.content_type !== 'Note') continue;
      const list = tagsOfNote.get(ref.uuid) ?? [];
      if (!list.includes(path)) list.push(path);
      tagsOfNote.set(ref.uuid, list);
    }
  }
  const out: ParsedEntry[] = [];
  for (const item of items) {
    if (item.content_type !== 'Note' || item.deleted === true) continue;
    const content = contentOf(item);
    if (content.trashed === true || typeof content.text !== 'string' || content.text.trim() === '') continue;
    let text = content.text.trim();
    if (content.noteType === 'super') {
      const markdown = superNoteToMarkdown(text);
      if (markdown !== null) text = markdown;
    }
    const title = typeof content.title === 'string' && content.title.trim() !== '' ? content.title.trim() : 'Untitled';
    out.push({ type: 'note', body: ensureH1(text, title), tags: tagsOfNote.get(item.uuid) ?? [], date: null });
  }
  return out;
}
