import { decodeUtf8, frontmatterTags, readFrontmatter, unquote } from '../textTools';
import { ParseFailure, type ParsedEntry } from '../importTypes';

const ISO_UTC = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const ICON_NAME = /^[A-Za-z0-9_-]{1,64}$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/**
 * A timestamp in the store's form (24-character ISO UTC), or null. Other
 * readable forms are converted, because the store and the server compare
 * timestamps as text and refuse anything else.
 */
export function storeTimestamp(value: string | undefined | null): string | null {
  if (!value) return null;
  if (ISO_UTC.test(value)) return value;
  if (!/^\d{4}-\d{2}-\d{2}/.test(value)) return null;
  const time = Date.parse(value);
  if (Number.isNaN(time)) return null;
  const iso = new Date(time).toISOString();
  return ISO_UTC.test(iso) ? iso : null;
}

function single(value: string | string[] | undefined): string {
  return typeof value === 'string' ? unquote(value) : '';
}

/**
 * One entry from a file of this program's own archive: type, date and tags
 * from the front matter, which is required; the text after it exactly as
 * exported. The original id, creation time, icon and pin come along so the
 * run can restore them and recognise entries it already holds.
 */
export function parseVelliqNativeFile(bytes: Uint8Array): ParsedEntry[] {
  const fm = readFrontmatter(decodeUtf8(bytes));
  if (!fm.found) throw new ParseFailure('velliq_native_no_frontmatter', 'malformed_frontmatter');
  const type = single(fm.values.get('velliq_type')) === 'journal' ? 'journal' : 'note';
  const date = storeTimestamp(single(fm.values.get('velliq_date')));
  const sourceId = single(fm.values.get('velliq_id'));
  const icon = single(fm.values.get('velliq_icon'));
  // The exporter puts one empty line between the block and the text.
  const body = fm.body.replace(/^\r?\n/, '');
  return [
    {
      type,
      body,
      tags: frontmatterTags(fm.values.get('velliq_tags')),
      date,
      restore: {
        sourceId: UUID.test(sourceId) ? sourceId.toLowerCase() : '',
        createdAt: storeTimestamp(single(fm.values.get('velliq_created_at'))),
        icon: ICON_NAME.test(icon) ? icon : null,
        pinnedAt: storeTimestamp(single(fm.values.get('velliq_pinned_at'))),
      },
    },
  ];
}
