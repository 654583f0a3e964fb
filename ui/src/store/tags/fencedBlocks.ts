/** A piece of entry text: either inside a fenced code block or between such blocks. */
export interface TextPiece {
  text: string;
  fenced: boolean;
}

// From three backticks to the next three backticks, across lines, shortest
// span first. An opening fence with no closing one never matches, so its text
// stays outside any block.
const FENCED_BLOCK = /```[\s\S]*?```/g;

/**
 * Cuts a text into fenced blocks and the pieces between them, in order.
 * Joining the pieces' texts gives the original text back exactly.
 */
export function splitFencedBlocks(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let last = 0;
  for (const m of text.matchAll(FENCED_BLOCK)) {
    const start = m.index!;
    if (start > last) pieces.push({ text: text.slice(last, start), fenced: false });
    pieces.push({ text: m[0], fenced: true });
    last = start + m[0].length;
  }
  if (last < text.length || pieces.length === 0) pieces.push({ text: text.slice(last), fenced: false });
  return pieces;
}

/**
 * Applies `rewrite` to every piece of the text outside fenced blocks and
 * leaves the blocks byte for byte as they were.
 */
export function rewriteOutsideFences(text: string, rewrite: (piece: string) => string): string {
  return splitFencedBlocks(text)
    .map((p) => (p.fenced ? p.text : rewrite(p.text)))
    .join('');
}
