// Display title and subtitle of an entry, derived from its Markdown text:
// the first line is the title; the subtitle is the first further line that
// still says something once markup is stripped.

const HEADING_MARKER = /^\s*#{1,6}\s+/;
const QUOTE_MARKER = /^\s*>\s+/;
const BULLET_MARKER = /^\s*[-*+]\s+(?:\[[ xX]\]\s+)?/;
const ORDERED_MARKER = /^\s*\d+\.\s+(?:\[[ xX]\]\s+)?/;

// Applied in this order, each everywhere in the line. Enclosed text is never
// empty and never contains the marker character.
const INLINE_UNWRAPS: ReadonlyArray<[RegExp, string]> = [
  [/\*\*\*([^*]+)\*\*\*/g, '$1'],
  [/___([^_]+)___/g, '$1'],
  [/\*\*([^*]+)\*\*/g, '$1'],
  [/__([^_]+)__/g, '$1'],
  [/\*([^*]+)\*/g, '$1'],
  [/_([^_]+)_/g, '$1'],
  [/~~([^~]+)~~/g, '$1'],
  [/==([^=]+)==/g, '$1'],
  [/`([^`]+)`/g, '$1'],
  [/!\[([^\]]*)\]\([^)]*\)/g, '$1'],
  [/\[([^\]]*)\]\([^)]*\)/g, '$1'],
  [/<([^\s>]+)>/g, '$1'],
];

const HORIZONTAL_RULE = /^(?:-{3,}|\*{3,}|_{3,})$/;
const CODE_FENCE = /^`{3,}/;

/** One line without its block marker (heading, quote, bullet, ordered item) or inline markup, trimmed. */
export function cleanMarkdownLine(line: string): string {
  let text = line.replace(HEADING_MARKER, '').replace(QUOTE_MARKER, '').replace(BULLET_MARKER, '').replace(ORDERED_MARKER, '');
  for (const [pattern, replacement] of INLINE_UNWRAPS) text = text.replace(pattern, replacement);
  return text.trim();
}

/** The display title: the cleaned first line; "" for an empty text. */
export function extractNoteTitle(text: string): string {
  if (!text) return '';
  const end = text.indexOf('\n');
  return cleanMarkdownLine(end === -1 ? text : text.slice(0, end));
}

/**
 * The display subtitle: the first line after the title that is not blank, a
 * horizontal rule or a code fence and that is not empty once cleaned; "" if none.
 */
export function extractNoteSubtitle(text: string): string {
  if (!text) return '';
  // Line by line from the second, without splitting the whole (possibly huge) text.
  let start = text.indexOf('\n');
  while (start !== -1) {
    const end = text.indexOf('\n', start + 1);
    const line = text.slice(start + 1, end === -1 ? undefined : end);
    start = end;
    const trimmed = line.trim();
    if (!trimmed || HORIZONTAL_RULE.test(trimmed) || CODE_FENCE.test(trimmed)) continue;
    const cleaned = cleanMarkdownLine(line);
    if (cleaned) return cleaned;
  }
  return '';
}

/**
 * Renames an entry by rewriting its first line: a heading marker there is
 * kept exactly, anything else on that line is replaced; the rest of the text
 * is untouched. Line breaks in the new title become one space each run.
 */
export function replaceFirstLineTitle(text: string, newTitle: string): string {
  const title = newTitle.replace(/[\r\n]+/g, ' ').trim();
  const end = text.indexOf('\n');
  const firstLine = end === -1 ? text : text.slice(0, end);
  const rest = end === -1 ? '' : text.slice(end);
  const marker = HEADING_MARKER.exec(firstLine)?.[0] ?? '';
  return marker + title + rest;
}
