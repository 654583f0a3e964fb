// An in-memory full-text index over three weighted fields (title, tags,
// content) with prefix and fuzzy term matching, conjunctive queries and
// BM25F ranking. It exists because a general-purpose index with a radix tree
// and per-field bookkeeping took seconds to take in ten thousand entries;
// this one keeps each document's distinct terms, turns them into flat posting
// lists only when a query needs them, and keeps a sorted dictionary that is
// only needed for prefix and fuzzy look-ups.
//
// Nothing here is ever written anywhere: the index holds decrypted text and
// lives only as long as the object does.
import { TermTable } from './termTable';
import { forEachTermSpan, forEachToken } from './tokenize';

/** The searchable fields of a document. */
export type FieldName = 'title' | 'tags' | 'content';

const FIELDS: readonly FieldName[] = ['title', 'tags', 'content'];
/** Relevance weight of a term occurrence in each field. */
export const FIELD_WEIGHTS: Readonly<Record<FieldName, number>> = { title: 4, tags: 2, content: 1 };
const FIELD_BIT: Readonly<Record<FieldName, number>> = { title: 1, tags: 2, content: 4 };
const MASK_BITS = 8;

// BM25 constants: term-frequency saturation and document-length normalisation.
const K1 = 1.2;
const B = 0.7;
// How much a prefix or fuzzy match counts against an exact one.
const PREFIX_WEIGHT = 0.4;
const FUZZY_WEIGHT = 0.45;
/** Fuzzy tolerance: this share of the query term's length, rounded, never more than MAX_EDITS. */
export const FUZZY_SHARE = 0.2;
export const MAX_EDITS = 6;
/** Query terms beyond this many are ignored, so a pasted paragraph cannot stall typing. */
export const MAX_QUERY_TERMS = 32; // fits the per-slot match counter (a byte);

/** The look-up structures a query needs, each of which can be prepared on its own. */
export const PREPARED_PARTS = ['postings', 'sorted terms', 'terms by length'] as const;
export type PreparedPart = (typeof PREPARED_PARTS)[number];

/** What a document offers to the index. */
export interface IndexedDocument<Stored> {
  id: string;
  title: string;
  tags: string;
  content: string;
  /** Returned with every hit; the fields above are not kept. */
  stored: Stored;
}

/** One ranked hit. */
export interface IndexHit<Stored> {
  id: string;
  stored: Stored;
  score: number;
  /** For each matched index term, the fields it matched in. */
  match: Record<string, FieldName[]>;
  /** The first matched index term, or null. */
  firstTerm: string | null;
}

interface DocSlot<Stored> {
  id: string;
  stored: Stored;
  /**
   * The document's distinct terms as pairs: term id, then its weighted
   * frequency << 8 | field bits. One plain array of small integers instead
   * of typed arrays per document, whose separate buffers cost more to
   * allocate than they save.
   */
  terms: number[];
}

/** The edit-distance budget of a query term of that length. */
export function fuzzyTolerance(termLength: number): number {
  return Math.min(MAX_EDITS, Math.round(termLength * FUZZY_SHARE));
}

/**
 * The characters of a term as a 32-bit set (letters each on their own bit,
 * everything else folded onto six more). One edit adds or drops at most one
 * character, so it changes at most two bits: terms whose sets differ in more
 * than twice the edit budget cannot match, and are passed over unmeasured.
 */
export function characterSet(term: string): number {
  let set = 0;
  for (let i = 0; i < term.length; i++) {
    const code = term.charCodeAt(i);
    set |= 1 << (code >= 97 && code <= 122 ? code - 97 : 26 + (code % 6));
  }
  return set;
}

function bitCount(value: number): number {
  let v = value - ((value >>> 1) & 0x55555555);
  v = (v & 0x33333333) + ((v >>> 2) & 0x33333333);
  return (((v + (v >>> 4)) & 0x0f0f0f0f) * 0x01010101) >>> 24;
}

/** The terms of one length with their character sets, side by side. */
interface LengthGroup {
  terms: string[];
  sets: Int32Array;
}

let rowA = new Int32Array(64);
let rowB = new Int32Array(64);

/**
 * Levenshtein distance between a and b when it is at most `max`, otherwise
 * max + 1. Stops as soon as every cell of a row exceeds the budget.
 */
export function boundedEditDistance(a: string, b: string, max: number): number {
  const la = a.length;
  const lb = b.length;
  if (Math.abs(la - lb) > max) return max + 1;
  if (rowA.length <= lb) {
    rowA = new Int32Array(lb * 2 + 1);
    rowB = new Int32Array(lb * 2 + 1);
  }
  let previous = rowA;
  let current = rowB;
  for (let j = 0; j <= lb; j++) previous[j] = j;
  for (let i = 1; i <= la; i++) {
    current[0] = i;
    let rowMin = i;
    const ca = a.charCodeAt(i - 1);
    for (let j = 1; j <= lb; j++) {
      const substitute = previous[j - 1] + (ca === b.charCodeAt(j - 1) ? 0 : 1);
      const remove = previous[j] + 1;
      const insert = current[j - 1] + 1;
      const value = substitute < remove ? (substitute < insert ? substitute : insert) : remove < insert ? remove : insert;
      current[j] = value;
      if (value < rowMin) rowMin = value;
    }
    if (rowMin > max) return max + 1;
    const swap = previous;
    previous = current;
    current = swap;
  }
  return previous[lb];
}

/** First position in the sorted array whose term is >= `term`. */
function lowerBound(sorted: string[], term: string): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] < term) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The index. Documents are added, replaced and removed one at a time;
 * queries see every change made before them.
 */
export class FullTextIndex<Stored> {
  private slots: (DocSlot<Stored> | null)[] = [];
  private slotLengths: number[] = [];
  private freeSlots: number[] = [];
  private slotOf = new Map<string, number>();
  // Terms are interned: a term id names the term text, how many documents
  // hold it, and its posting list.
  private dictionary = new TermTable();
  private documentCounts = new Int32Array(1024);
  // The posting lists of every term, inverted from the documents' term lists
  // the first time a query needs them after a change: term t's pairs [slot,
  // packed, …] are postingData[2 * postingStarts[t], 2 * postingStarts[t + 1]).
  // Taking documents in costs no list per term to grow (and no garbage from
  // growing them); a query after a change pays one pass over every document.
  private postingStarts = new Int32Array(1);
  private postingData = new Int32Array(0);
  private postingsCurrent = true;
  private totalWeightedLength = 0;
  // Per-document counting scratch, indexed by term id.
  private scratch = new Int32Array(1024);
  // The sorted dictionary serves prefix look-ups. New terms wait in a side
  // list and removed ones are dropped lazily; the next query merges them in
  // one pass, so neither a bulk load nor a single edit pays for a full sort.
  private sortedTerms: string[] = [];
  private addedTerms: string[] = [];
  private removedSinceMerge = false;
  // Terms grouped by length serve fuzzy look-ups; rebuilt when the dictionary changed.
  private termsByLength: LengthGroup[] | null = [];

  /** The number of documents held. */
  get documentCount(): number {
    return this.slotOf.size;
  }

  /** The number of distinct terms held. */
  get termCount(): number {
    return this.dictionary.size;
  }

  has(id: string): boolean {
    return this.slotOf.has(id);
  }

  private internSpan(text: string, start: number, end: number, foldAscii: boolean): number {
    const id = this.dictionary.intern(text, start, end, foldAscii);
    if (this.dictionary.lastAdded) {
      if (id >= this.scratch.length) {
        const grown = new Int32Array(this.scratch.length * 2);
        grown.set(this.scratch);
        this.scratch = grown;
        const counts = new Int32Array(grown.length);
        counts.set(this.documentCounts);
        this.documentCounts = counts;
      }
      this.addedTerms.push(this.dictionary.text(id));
      this.termsByLength = null;
    }
    return id;
  }

  /** Adds the document, replacing one with the same id. */
  add(doc: IndexedDocument<Stored>): void {
    if (this.slotOf.has(doc.id)) this.remove(doc.id);
    const touched: number[] = [];
    let weightedLength = 0;
    for (const field of FIELDS) {
      const step = FIELD_WEIGHTS[field] << MASK_BITS;
      const bit = FIELD_BIT[field];
      forEachTermSpan(doc[field], (source, start, end, foldAscii) => {
        const id = this.internSpan(source, start, end, foldAscii);
        const packed = this.scratch[id];
        if (packed === 0) touched.push(id);
        this.scratch[id] = (packed + step) | bit;
        weightedLength += step;
      });
    }
    const slot = this.freeSlots.pop() ?? this.slots.length;
    const terms: number[] = new Array<number>(2 * touched.length);
    for (let n = 0; n < touched.length; n++) {
      const id = touched[n];
      terms[2 * n] = id;
      terms[2 * n + 1] = this.scratch[id];
      this.scratch[id] = 0;
      this.documentCounts[id]++;
    }
    weightedLength >>= MASK_BITS;
    this.postingsCurrent = false;
    this.slots[slot] = { id: doc.id, stored: doc.stored, terms };
    this.slotLengths[slot] = weightedLength;
    this.slotOf.set(doc.id, slot);
    this.totalWeightedLength += weightedLength;
  }

  /** Removes the document; returns whether it was there. */
  remove(id: string): boolean {
    const slot = this.slotOf.get(id);
    if (slot === undefined) return false;
    const terms = this.slots[slot]!.terms;
    for (let k = 0; k < terms.length; k += 2) {
      const termId = terms[k];
      if (--this.documentCounts[termId] > 0) continue;
      this.dictionary.delete(termId);
      this.removedSinceMerge = true;
      this.termsByLength = null;
    }
    this.postingsCurrent = false;
    this.slots[slot] = null;
    this.freeSlots.push(slot);
    this.slotOf.delete(id);
    this.totalWeightedLength -= this.slotLengths[slot];
    this.slotLengths[slot] = 0;
    return true;
  }

  private sorted(): string[] {
    if (this.addedTerms.length === 0 && !this.removedSinceMerge) return this.sortedTerms;
    const added = this.addedTerms.sort();
    const old = this.sortedTerms;
    const merged: string[] = [];
    let i = 0;
    let j = 0;
    // A term may have been added, removed and added again: keep live terms once.
    const keep = (term: string) => {
      if (this.dictionary.idOf(term) !== -1 && merged[merged.length - 1] !== term) merged.push(term);
    };
    while (i < old.length || j < added.length) {
      if (j >= added.length || (i < old.length && old[i] <= added[j])) keep(old[i++]);
      else keep(added[j++]);
    }
    this.sortedTerms = merged;
    this.addedTerms = [];
    this.removedSinceMerge = false;
    return merged;
  }

  private byLength(): LengthGroup[] {
    if (!this.termsByLength) {
      const lists: string[][] = [];
      this.dictionary.forEach((term) => (lists[term.length] ??= []).push(term));
      const groups: LengthGroup[] = [];
      lists.forEach((terms, length) => {
        groups[length] = { terms, sets: Int32Array.from(terms, characterSet) };
      });
      this.termsByLength = groups;
    }
    return this.termsByLength;
  }

  /** Brings the posting lists up to date with every document held: one counting pass, one filling pass. */
  private invert(): void {
    if (this.postingsCurrent) return;
    const limit = this.dictionary.idLimit;
    const counts = this.documentCounts;
    const starts = new Int32Array(limit + 1);
    for (let t = 0; t < limit; t++) starts[t + 1] = starts[t] + counts[t];
    const data = new Int32Array(2 * starts[limit]);
    const next = starts.slice(0, limit);
    const slots = this.slots;
    for (let slot = 0; slot < slots.length; slot++) {
      const doc = slots[slot];
      if (!doc) continue;
      const terms = doc.terms;
      for (let k = 0; k < terms.length; k += 2) {
        const at = 2 * next[terms[k]]++;
        data[at] = slot;
        data[at + 1] = terms[k + 1];
      }
    }
    this.postingStarts = starts;
    this.postingData = data;
    this.postingsCurrent = true;
  }

  /**
   * Prepares the look-up structures a query needs (or only `part` of them),
   * so the first query after a build does not pay for them while the user
   * types. Each part takes a few tens of milliseconds at ten thousand
   * entries; prepared one at a time they fit between key presses.
   */
  prepare(part?: PreparedPart): void {
    if (part === undefined || part === 'postings') this.invert();
    if (part === undefined || part === 'sorted terms') this.sorted();
    if (part === undefined || part === 'terms by length') this.byLength();
  }

  /** Index term ids matching one query term, each with how much the match counts. */
  private expand(queryTerm: string): Map<number, number> {
    const found = new Map<number, number>();
    const exact = this.dictionary.idOf(queryTerm);
    if (exact !== -1) found.set(exact, 1);
    const sorted = this.sorted();
    for (let i = lowerBound(sorted, queryTerm); i < sorted.length && sorted[i].startsWith(queryTerm); i++) {
      const term = sorted[i];
      if (term === queryTerm) continue;
      found.set(this.dictionary.idOf(term), PREFIX_WEIGHT / (1 + 0.3 * (term.length - queryTerm.length)));
    }
    const edits = fuzzyTolerance(queryTerm.length);
    if (edits > 0) {
      const groups = this.byLength();
      const querySet = characterSet(queryTerm);
      const maxChangedBits = 2 * edits;
      for (let length = Math.max(1, queryTerm.length - edits); length <= queryTerm.length + edits; length++) {
        const group = groups[length];
        if (!group) continue;
        const { terms, sets } = group;
        for (let k = 0; k < terms.length; k++) {
          if (bitCount(sets[k] ^ querySet) > maxChangedBits) continue;
          const term = terms[k];
          if (term === queryTerm) continue;
          const distance = boundedEditDistance(queryTerm, term, edits);
          if (distance > edits) continue;
          const weight = FUZZY_WEIGHT / (1 + distance);
          const id = this.dictionary.idOf(term);
          if (weight > (found.get(id) ?? 0)) found.set(id, weight);
        }
      }
    }
    return found;
  }

  /**
   * Documents in which every term of `text` matches an index term exactly,
   * as a prefix or within the fuzzy tolerance, best first; at most `limit`.
   */
  search(text: string, limit: number): IndexHit<Stored>[] {
    const distinct = new Set<string>();
    forEachToken(text, (token) => {
      if (distinct.size < MAX_QUERY_TERMS) distinct.add(token);
    });
    const queryTerms = [...distinct];
    const live = this.slotOf.size;
    if (queryTerms.length === 0 || live === 0 || limit <= 0) return [];

    const averageLength = this.totalWeightedLength / live || 1;
    const size = this.slots.length;
    const norms = new Float64Array(size);
    for (let slot = 0; slot < size; slot++) norms[slot] = K1 * (1 - B + (B * this.slotLengths[slot]) / averageLength);
    const scores = new Float64Array(size);
    // How many query terms each slot has matched so far.
    const matched = new Uint8Array(size);
    const expansions: Map<number, number>[] = [];
    let candidates: number[] = [];
    this.invert();
    const starts = this.postingStarts;
    const postings = this.postingData;

    for (let q = 0; q < queryTerms.length; q++) {
      const expansion = this.expand(queryTerms[q]);
      expansions.push(expansion);
      if (expansion.size === 0) return [];
      for (const [termId, factor] of expansion) {
        const from = 2 * starts[termId];
        const to = 2 * starts[termId + 1];
        const documentFrequency = (to - from) / 2;
        const weight = factor * Math.log(1 + (live - documentFrequency + 0.5) / (documentFrequency + 0.5)) * (K1 + 1);
        for (let i = from; i < to; i += 2) {
          const slot = postings[i];
          const seen = matched[slot];
          if (seen === q) {
            matched[slot] = q + 1;
            if (q === 0) candidates.push(slot);
          } else if (seen !== q + 1) continue;
          const frequency = postings[i + 1] >> MASK_BITS;
          scores[slot] += (weight * frequency) / (frequency + norms[slot]);
        }
      }
      candidates = candidates.filter((slot) => matched[slot] === q + 1);
      if (candidates.length === 0) return [];
    }

    candidates.sort((a, b) => scores[b] - scores[a]);
    return candidates.slice(0, limit).map((slot) => this.hit(slot, scores[slot], expansions));
  }

  private hit(slot: number, score: number, expansions: Map<number, number>[]): IndexHit<Stored> {
    const doc = this.slots[slot]!;
    // No prototype: a term such as "constructor" must not look already present.
    const match: Record<string, FieldName[]> = Object.create(null);
    let firstTerm: string | null = null;
    const terms = doc.terms;
    for (const expansion of expansions) {
      for (let k = 0; k < terms.length; k += 2) {
        const termId = terms[k];
        const term = this.dictionary.text(termId);
        if (!expansion.has(termId) || Object.hasOwn(match, term)) continue;
        const bits = terms[k + 1];
        match[term] = FIELDS.filter((field) => bits & FIELD_BIT[field]);
        firstTerm ??= term;
      }
    }
    return { id: doc.id, stored: doc.stored, score, match, firstTerm };
  }
}
