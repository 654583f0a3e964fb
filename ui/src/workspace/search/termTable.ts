// The index's dictionary: an open-addressing hash table from term text to a
// small integer id. Terms are looked up straight from a span of the text
// being indexed, so a term already known costs no string allocation.

const EMPTY = 0;
const DELETED = -1;

function hashSpan(text: string, start: number, end: number): number {
  let hash = 0x811c9dc5;
  for (let i = start; i < end; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
  return hash >>> 0;
}

/** The code of A–Z as a–z; every other code as it is. */
function foldedAscii(code: number): number {
  return code >= 65 && code <= 90 ? code + 32 : code;
}

/** `hashSpan` of the span with A–Z read as a–z, so both give one hash for one term. */
function hashFoldedSpan(text: string, start: number, end: number): number {
  let hash = 0x811c9dc5;
  for (let i = start; i < end; i++) hash = Math.imul(hash ^ foldedAscii(text.charCodeAt(i)), 0x01000193);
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
  // Slot value: term id + 1, EMPTY or DELETED.
  private table = new Int32Array(1 << 12);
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
    const mask = this.table.length - 1;
    const length = end - start;
    for (let at = hash & mask; ; at = (at + 1) & mask) {
      const entry = this.table[at];
      if (entry === EMPTY) return -1;
      if (entry === DELETED) continue;
      const id = entry - 1;
      if (this.hashes[id] !== hash) continue;
      const term = this.terms[id];
      if (term.length !== length) continue;
      if (foldAscii ? sameFolded(term, text, start) : sameSpan(term, text, start)) return id;
    }
  }

  /** The id of the term text[start, end), or -1. */
  idOfSpan(text: string, start: number, end: number): number {
    return this.find(text, start, end, hashSpan(text, start, end), false);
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
    const hash = foldAscii ? hashFoldedSpan(text, start, end) : hashSpan(text, start, end);
    const found = this.find(text, start, end, hash, foldAscii);
    this.lastAdded = found === -1;
    if (found !== -1) return found;
    if ((this.used + 1) * 2 > this.table.length) this.rehash();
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
    const mask = this.table.length - 1;
    let at = hash & mask;
    while (this.table[at] > 0) at = (at + 1) & mask;
    this.table[at] = id + 1;
  }

  /** Forgets the term with that id. */
  delete(id: number): void {
    const mask = this.table.length - 1;
    for (let at = this.hashes[id] & mask; this.table[at] !== EMPTY; at = (at + 1) & mask) {
      if (this.table[at] !== id + 1) continue;
      this.table[at] = DELETED;
      this.terms[id] = '';
      this.freeIds.push(id);
      this.live--;
      return;
    }
  }

  private rehash(): void {
    // Grow only when live terms need it; otherwise this just sweeps tombstones.
    const capacity = this.live * 4 > this.table.length ? this.table.length * 2 : this.table.length;
    this.table = new Int32Array(capacity);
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
