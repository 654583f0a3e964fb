/** A piece of entry text: either inside a fenced code block or between such blocks. */
export interface TextPiece {
  text: string;
  fenced: boolean;
}

const FENCE = '```';

/** Where a fenced block lies in a text: from its opening fence to just after its closing one. */
export interface FencedSpan {
  start: number;
  end: number;
}

/**
 * The first fenced block that starts at or after `from`: three backticks up
 * to the next three backticks, across lines, the shortest span. An opening
 * fence with no closing one is no block, so its text stays outside any
 * block. Null means no block starts at or after `from` at all: once one
 * opening finds no closing fence, no later one can.
 */
export function nextFencedBlock(text: string, from: number): FencedSpan | null {
  const start = text.indexOf(FENCE, from);
  if (start < 0) return null;
  const closing = text.indexOf(FENCE, start + FENCE.length);
  if (closing < 0) return null;
  return { start, end: closing + FENCE.length };
}

/**
 * Cuts a text into fenced blocks and the pieces between them, in order.
 * Joining the pieces' texts gives the original text back exactly.
 */
export function splitFencedBlocks(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let last = 0;
  for (let block = nextFencedBlock(text, 0); block; block = nextFencedBlock(text, block.end)) {
    if (block.start > last) pieces.push({ text: text.slice(last, block.start), fenced: false });
    pieces.push({ text: text.slice(block.start, block.end), fenced: true });
    last = block.end;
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
