import { naturalCompare } from './naturalCompare';
import { nextFencedBlock } from './fencedBlocks';

/** Segments of ASCII letters, digits, "_" and "-" joined by "/". */
export const TAG_PATH_PATTERN = /^[a-zA-Z0-9_-]+(?:\/[a-zA-Z0-9_-]+)*$/;

/** The longest tag path a user may give a tag. */
export const MAX_TAG_LENGTH = 200;

// A "#" glued to a preceding ASCII letter or digit starts no tag.
function isLetterOrDigitCode(code: number): boolean {
  return (code >= 97 && code <= 122) || (code >= 65 && code <= 90) || (code >= 48 && code <= 57);
}

// Character codes of the letters, digits, "_" and "-" a path segment is made of.
function isSegmentCode(code: number): boolean {
  return isLetterOrDigitCode(code) || code === 95 || code === 45;
}

const HASH = '#';
const SLASH = 47;

/**
 * Where the longest tag path read from `at` ends, or -1 when none starts
 * there. A "/" is part of the path only with a segment after it ("#x/"
 * carries x).
 */
function tagPathEnd(text: string, at: number): number {
  let end = at;
  while (isSegmentCode(text.charCodeAt(end))) end++;
  if (end === at) return -1;
  while (text.charCodeAt(end) === SLASH && isSegmentCode(text.charCodeAt(end + 1))) {
    end += 2;
    while (isSegmentCode(text.charCodeAt(end))) end++;
  }
  return end;
}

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
  // One walk from "#" to "#" over the text as it is: an entry is read while
  // its author types, so it is neither cut into pieces nor copied. A tag
  // ends at any backtick, so none reaches into a fenced block, and a tag
  // right after a closing fence is found.
  let block = nextFencedBlock(text, 0);
  let at = text.indexOf(HASH);
  while (at >= 0) {
    while (block && block.end <= at) block = nextFencedBlock(text, block.end);
    if (block && at >= block.start) {
      at = text.indexOf(HASH, block.end);
      continue;
    }
    const end = at > 0 && isLetterOrDigitCode(text.charCodeAt(at - 1)) ? -1 : tagPathEnd(text, at + 1);
    if (end < 0) {
      at = text.indexOf(HASH, at + 1);
      continue;
    }
    seen.add(text.slice(at + 1, end));
    at = text.indexOf(HASH, end);
  }
  return [...seen].sort(naturalCompare);
}
