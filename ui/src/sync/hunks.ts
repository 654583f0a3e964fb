// The block model of a conflict: a line diff of the two texts cut into
// unchanged context blocks and conflict blocks (lines only in mine, lines only
// in theirs), and the merged text a set of per-block choices gives.
import { diffLines } from 'diff';

/** A run of lines both texts share. */
export interface ContextHunk {
  kind: 'context';
  id: string;
  lines: string[];
}

/** A run where the texts differ: the lines only in mine and only in theirs (either may be empty). */
export interface ConflictHunk {
  kind: 'conflict';
  id: string;
  mine: string[];
  theirs: string[];
}

export type Hunk = ContextHunk | ConflictHunk;

/** The blocks in document order, and whether the merged text ends with a line break. */
export interface HunkModel {
  hunks: Hunk[];
  trailingNewline: boolean;
}

/** A choice for one conflict block; a block without one takes "mine". */
export type HunkDecision = 'mine' | 'theirs' | 'both';
export type HunkDecisions = Record<string, HunkDecision>;

function splitLines(text: string): string[] {
  if (text === '') return [];
  return (text.endsWith('\n') ? text.slice(0, -1) : text).split('\n');
}

function withFinalBreak(text: string): string {
  return text === '' || text.endsWith('\n') ? text : `${text}\n`;
}

/** Cuts the line diff of mine against theirs into context and conflict blocks. */
export function buildHunks(mine: string, theirs: string): HunkModel {
  // Both sides end with a line break for the diff, so a missing final break
  // never shows up as a changed last line.
  const parts = diffLines(withFinalBreak(mine), withFinalBreak(theirs));
  const hunks: Hunk[] = [];
  let contextNo = 0;
  let conflictNo = 0;
  let open: ConflictHunk | null = null;
  for (const part of parts) {
    const lines = splitLines(part.value);
    if (!part.added && !part.removed) {
      open = null;
      if (lines.length > 0) hunks.push({ kind: 'context', id: `ctx${contextNo++}`, lines });
      continue;
    }
    if (!open) {
      open = { kind: 'conflict', id: `c${conflictNo++}`, mine: [], theirs: [] };
      hunks.push(open);
    }
    (part.removed ? open.mine : open.theirs).push(...lines);
  }
  return { hunks, trailingNewline: mine.endsWith('\n') || theirs.endsWith('\n') };
}

/** The merged text: context lines, and per conflict block the chosen side(s). */
export function applyDecisions(model: HunkModel, decisions: HunkDecisions): string {
  const lines: string[] = [];
  for (const hunk of model.hunks) {
    if (hunk.kind === 'context') {
      lines.push(...hunk.lines);
      continue;
    }
    const choice = decisions[hunk.id] ?? 'mine';
    if (choice !== 'theirs') lines.push(...hunk.mine);
    if (choice !== 'mine') lines.push(...hunk.theirs);
  }
  if (lines.length === 0) return model.trailingNewline ? '\n' : '';
  return lines.join('\n') + (model.trailingNewline ? '\n' : '');
}

/** "mine" for every conflict block. */
export function defaultDecisions(model: HunkModel): HunkDecisions {
  const decisions: HunkDecisions = {};
  for (const hunk of model.hunks) if (hunk.kind === 'conflict') decisions[hunk.id] = 'mine';
  return decisions;
}

/** The number of conflict blocks. */
export function countConflicts(model: HunkModel): number {
  return model.hunks.filter((h) => h.kind === 'conflict').length;
}
