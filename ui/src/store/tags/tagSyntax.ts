import { naturalCompare } from './naturalCompare';
import { splitFencedBlocks } from './fencedBlocks';

/** Segments of ASCII letters, digits, "_" and "-" joined by "/". */
export const TAG_PATH_PATTERN = /^[a-zA-Z0-9_-]+(?:\/[a-zA-Z0-9_-]+)*$/;

/** The longest tag path a user may give a tag. */
export const MAX_TAG_LENGTH = 200;

// A "#" not glued to a preceding letter or digit, then the longest path that
// can be read from there ("#x/" carries x: the bare "/" is not part of it).
const INLINE_TAG = /(?<![a-zA-Z0-9])#([a-zA-Z0-9_-]+(?:\/[a-zA-Z0-9_-]+)*)/g;

export type TagNameCheck = { ok: true; name: string } | { ok: false; reason: string };

/**
 * Checks a candidate tag path typed by the user. On success `name` is the
 * trimmed path, which is what callers must store; on failure `reason` is the
 * message to show.
 */
export function validateTagName(candidate: unknown): TagNameCheck {
  if (typeof candidate !== 'string') return { ok: false, reason: 'Invalid tag name' };
  const name = candidate.trim();
  if (name === '') return { ok: false, reason: 'Tag name cannot be empty' };
  if (name.startsWith('#')) return { ok: false, reason: 'Do not include the # prefix' };
  if (name.length > MAX_TAG_LENGTH) return { ok: false, reason: 'Tag name is too long' };
  if (!TAG_PATH_PATTERN.test(name)) {
    return { ok: false, reason: 'Use only letters, numbers, dash, underscore, or /' };
  }
  return { ok: true, name };
}

/**
 * The distinct tag paths written in an entry's text, outside fenced blocks,
 * in natural order. Paths that compare equal (differing only in case) keep
 * the order in which they first appear.
 */
export function extractTags(text: string): string[] {
  const seen = new Set<string>();
  // Each piece between fences is read on its own, exactly as the rename and
  // removal rewrites see it, so a tag right after a closing fence is found.
  for (const piece of splitFencedBlocks(text)) {
    if (piece.fenced) continue;
    for (const m of piece.text.matchAll(INLINE_TAG)) seen.add(m[1]);
  }
  return [...seen].sort(naturalCompare);
}
