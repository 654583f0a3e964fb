// The index's dictionary: an open-addressing hash table from term text to a
// small integer id. Terms are looked up straight from a span of the text
// being indexed, so a term already known costs no string allocation.

const EMPTY = 0;
const DELETED = -1;

/** Where a term's hash starts, and what each UTF-16 unit multiplies it by (32-bit FNV-1a). */
export const TERM_HASH_START = 0x811c9dc5;
export const TERM_HASH_FACTOR = 0x01000193;

/** The hash the dictionary files the term text[start, end) under, as given (already lower-cased). */
export function termHash(text: string, start: number, end: number): number {
  let hash = TERM_HASH_START;
  for (let i = start; i < end; i++) hash = Math.imul(hash ^ text.charCodeAt(i), TERM_HASH_FACTOR);
  return hash >>> 0;
}

/** The code of A–Z as a–z; every other code as it is. */
function foldedAscii(code: number): number {
  return code >= 65 && code <= 90 ? code + 32 : code;
}

/** `termHash` of the span with A–Z read as a–z, so both give one hash for one term. */
function hashFoldedSpan(text: string, start: number, end: number): number {
  let hash = TERM_HASH_START;
  for (let i = start; i < end; i++) hash = Math.imul(hash ^ foldedAscii(text.charCodeAt(i)), TERM_HASH_FACTOR);
  return hash >>> 0;
}

/**
 * text[start, end) as a string of its own. A plain slice of 13 characters or
 * more is a view that keeps the whole text it was cut from alive: a new
 * long term would hold its entry's entire lower-cased text in memory for as
 * long as the index lives.
 */
function ownCopy(text: string, start: number, end: number): string {
  const term = text.slice(start, end);
  // Joined with one more character and cut again, the copy's parent is just the term.
  return term.length < 13 ? term : ` ${term}`.slice(1);
}

/** Whether `term` is text[start, start + term.length). */
function sameSpan(term: string, text: string, start: number): boolean {
  for (let i = 0; i < term.length; i++) if (term.charCodeAt(i) !== text.charCodeAt(start + i)) return false;
  return true;
}

/** Whether `term` is text[start, start + term.length) with A–Z read as a–z. */
function sameFolded(term: string, text: string, start: number): boolean {
  for (let i = 0; i < term.length; i++) if (term.charCodeAt(i) !== foldedAscii(text.charCodeAt(start + i))) return false;
  return true;
}

/** Term text ↔ id. Ids of deleted terms are handed out again. */
export class TermTable {
  // Two Int32 per slot: the term's hash, then term id + 1, EMPTY or DELETED.
  // The hash sits beside the id so a probe passes over other terms without
  // reading anything else: most look-ups touch one slot and the term's text.
  private table = new Int32Array(2 << 12);
  private used = 0;
  private terms: string[] = [];
  private hashes: number[] = [];
  private freeIds: number[] = [];
  private live = 0;

  /** The number of terms held. */
  get size(): number {
    return this.live;
  }

  /** One past the highest id ever handed out. */
  get idLimit(): number {
    return this.terms.length;
  }

  /** The text of a live id ("" for a deleted one: no real term is empty). */
  text(id: number): string {
    return this.terms[id];
  }

  private find(text: string, start: number, end: number, hash: number, foldAscii: boolean): number {
    const table = this.table;
    const mask = (table.length >> 1) - 1;
    const length = end - start;
    const filed = hash | 0;
    for (let at = hash & mask; ; at = (at + 1) & mask) {
      const entry = table[2 * at + 1];
      if (entry === EMPTY) return -1;
      if (entry === DELETED || table[2 * at] !== filed) continue;
      const id = entry - 1;
      const term = this.terms[id];
      if (term.length !== length) continue;
      if (foldAscii ? sameFolded(term, text, start) : sameSpan(term, text, start)) return id;
    }
  }

  /** The id of the term text[start, end), or -1. */
  idOfSpan(text: string, start: number, end: number): number {
    return this.find(text, start, end, termHash(text, start, end), false);
  }

  /** The id of the term, or -1. */
  idOf(term: string): number {
    return this.idOfSpan(term, 0, term.length);
  }

  /** Whether the last `intern` call added its term (kept here so interning allocates nothing). */
  lastAdded = false;

  /**
   * The id of text[start, end) — with A–Z read as a–z when `foldAscii` —
   * adding the term when new (see `lastAdded`).
   */
  intern(text: string, start: number, end: number, foldAscii = false): number {
    return this.internHashed(text, start, end, foldAscii ? hashFoldedSpan(text, start, end) : termHash(text, start, end), foldAscii);
  }

  /** `intern` of a term whose `termHash` (of its lower-cased text) the caller already has. */
  internHashed(text: string, start: number, end: number, hash: number, foldAscii: boolean): number {
    const found = this.find(text, start, end, hash, foldAscii);
    this.lastAdded = found === -1;
    if (found !== -1) return found;
    if ((this.used + 1) * 4 > this.table.length) this.rehash();
    const id = this.freeIds.pop() ?? this.terms.length;
    // Lower-casing a span that has capitals makes a string of its own.
    this.terms[id] = foldAscii ? text.slice(start, end).toLowerCase() : ownCopy(text, start, end);
    this.hashes[id] = hash;
    this.place(id, hash);
    this.used++;
    this.live++;
    return id;
  }

  private place(id: number, hash: number): void {
    const table = this.table;
    const mask = (table.length >> 1) - 1;
    let at = hash & mask;
    while (table[2 * at + 1] > 0) at = (at + 1) & mask;
    table[2 * at] = hash;
    table[2 * at + 1] = id + 1;
  }

  /** Forgets the term with that id. */
  delete(id: number): void {
    const table = this.table;
    const mask = (table.length >> 1) - 1;
    for (let at = this.hashes[id] & mask; table[2 * at + 1] !== EMPTY; at = (at + 1) & mask) {
      if (table[2 * at + 1] !== id + 1) continue;
      table[2 * at + 1] = DELETED;
      this.terms[id] = '';
      this.freeIds.push(id);
      this.live--;
      return;
    }
  }

  private rehash(): void {
    // Grow only when live terms need it; otherwise this just sweeps tombstones.
    const slots = this.table.length >> 1;
    this.table = new Int32Array(this.live * 4 > slots ? this.table.length * 2 : this.table.length);
    this.used = 0;
    for (let id = 0; id < this.terms.length; id++) {
      if (this.terms[id] === '') continue;
      this.place(id, this.hashes[id]);
      this.used++;
    }
  }

  /** Every live term with its id. */
  forEach(visit: (term: string, id: number) => void): void {
    // Spans are never empty, so "" marks a deleted id.
    for (let id = 0; id < this.terms.length; id++) if (this.terms[id] !== '') visit(this.terms[id], id);
  }
}
