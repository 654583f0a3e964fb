import { rewriteOutsideFences } from './fencedBlocks';

function escapeForPattern(literal: string): string {
  return literal.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

/**
 * Renames a tag inside a text: every "#old" and "#old/…" outside fenced
 * blocks becomes "#new" and "#new/…". Tags that merely start with the same
 * letters ("#workshop", "#work-2") and "#" glued to a letter or digit
 * ("e#work") are left alone. An empty or unchanged path returns the text as is.
 */
export function rewriteTagInContent(text: string, oldPath: string, newPath: string): string {
  if (oldPath === '' || oldPath === newPath) return text;
  const tag = new RegExp(`(?<![a-zA-Z0-9])#${escapeForPattern(oldPath)}(?![a-zA-Z0-9_-])`, 'g');
  return rewriteOutsideFences(text, (piece) => piece.replace(tag, () => `#${newPath}`));
}

/**
 * Removes a tag from a text outside fenced blocks. Its descendants move up one
 * level ("#work/alpha/x" loses "alpha" when work/alpha is removed; a top-level
 * tag's children become top-level tags); the tag itself becomes its parent, or
 * disappears when it is top-level. Spaces left behind are not tidied here.
 * Line breaks are never added or removed, so line i of the result is line i of
 * the input, rewritten.
 */
export function removeTagFromContent(text: string, path: string): string {
  const segments = path.split('/').filter((s) => s !== '');
  if (segments.length === 0) return text;
  const parent = segments.slice(0, -1).join('/');
  // One pass, so every occurrence is rewritten once: "#work/work" loses the
  // top-level work and keeps its child as "#work", rather than losing both.
  // The second branch is the tag itself, with a bare trailing "/" (extraction
  // reads "#work/" as the tag work, so the slash goes with it).
  const occurrence = new RegExp(`(?<![a-zA-Z0-9])#${escapeForPattern(path)}(?:\\/([a-zA-Z0-9_/-]+)|\\/?(?![a-zA-Z0-9_/-]))`, 'g');
  const rewrite = (_m: string, rest: string | undefined) => {
    if (rest !== undefined) return parent ? `#${parent}/${rest}` : `#${rest}`;
    return parent ? `#${parent}` : '';
  };
  return rewriteOutsideFences(text, (piece) => piece.replace(occurrence, rewrite));
}

/**
 * Tidies the blanks a tag removal leaves behind, on the lines the removal
 * changed only: runs of spaces and tabs after the line's indentation become
 * one space and trailing blanks are cut. The indentation is kept (it carries
 * list nesting), and every line the removal did not touch — code blocks, hard
 * line breaks made of two trailing spaces — stays exactly as it was.
 */
export function tidyAfterRemoval(before: string, after: string): string {
  const old = before.split('\n');
  const lines = after.split('\n');
  if (old.length !== lines.length) return after;
  return lines.map((line, i) => (line === old[i] ? line : tidyLine(line))).join('\n');
}

function tidyLine(line: string): string {
  const indent = /^[ \t]*/.exec(line)![0];
  const body = line
    .slice(indent.length)
    .replace(/[ \t]{2,}/g, ' ')
    .replace(/[ \t]+$/, '');
  return body === '' ? '' : indent + body;
}
