// Every term's posting list in one shared typed array. A plain array per
// term (tens of thousands of them, appended to throughout a build) is what
// the collector keeps visiting: an engine with generational collection
// re-scans each old array that was written to, on every young collection.
// Numbers in one typed array hold no references, so there is nothing to
// scan, and there is one allocation in place of one per term.
//
// Each list is contiguous: [slot, packed, slot, packed, …]. A list that
// outgrows its room moves to the end of the pool with twice the room; the
// room it left is reclaimed when the pool is compacted.

const MIN_ROOM = 8; // four pairs

/** Posting lists keyed by term id; each keeps the order its pairs were appended in (see `removeSlot`). */
export class PostingLists {
  private pool: Int32Array;
  private poolEnd = 0;
  // Room in the pool no list uses any more (left behind by moves and cleared lists).
  private abandoned = 0;
  private starts = new Int32Array(1024);
  private lengths = new Int32Array(1024);
  private rooms = new Int32Array(1024);

  /** `poolSize`: the pool's first size, and the room kept free at its end after a trim. */
  constructor(private readonly poolSize = 1 << 16) {
    this.pool = new Int32Array(poolSize);
  }

  /** The pool, for reading a list in place: `at(termId)` … `at(termId) + length(termId)`. Valid until the next change. */
  get values(): Int32Array {
    return this.pool;
  }

  /** Where the list of `termId` starts in `values`. */
  at(termId: number): number {
    return this.starts[termId];
  }

  /** The number of values (twice the pairs) in the list of `termId`. */
  length(termId: number): number {
    return termId < this.lengths.length ? this.lengths[termId] : 0;
  }

  /** Appends one pair to the list of `termId`. */
  append(termId: number, slot: number, packed: number): void {
    if (termId >= this.lengths.length) this.growIds(termId);
    const length = this.lengths[termId];
    if (length + 2 > this.rooms[termId]) this.move(termId, Math.max(MIN_ROOM, this.rooms[termId] * 2));
    const at = this.starts[termId] + length;
    this.pool[at] = slot;
    this.pool[at + 1] = packed;
    this.lengths[termId] = length + 2;
  }

  /**
   * Removes the pair of `slot` from the list of `termId` by moving the last
   * pair into its place (the same order a plain array would be left in);
   * answers how many values the list keeps.
   */
  removeSlot(termId: number, slot: number): number {
    const start = this.starts[termId];
    const end = start + this.lengths[termId];
    for (let i = start; i < end; i += 2) {
      if (this.pool[i] !== slot) continue;
      this.pool[i] = this.pool[end - 2];
      this.pool[i + 1] = this.pool[end - 1];
      this.lengths[termId] -= 2;
      break;
    }
    return this.lengths[termId];
  }

  /** Empties the list of `termId` and gives its room back (a deleted term's id is handed out again). */
  clear(termId: number): void {
    if (termId >= this.lengths.length) return;
    this.abandoned += this.rooms[termId];
    this.starts[termId] = 0;
    this.lengths[termId] = 0;
    this.rooms[termId] = 0;
  }

  private growIds(termId: number): void {
    let size = this.lengths.length;
    while (size <= termId) size *= 2;
    const grown = (old: Int32Array) => {
      const array = new Int32Array(size);
      array.set(old);
      return array;
    };
    this.starts = grown(this.starts);
    this.lengths = grown(this.lengths);
    this.rooms = grown(this.rooms);
  }

  /** Moves the list of `termId` to the end of the pool with `room` values of room. */
  private move(termId: number, room: number): void {
    if (this.poolEnd + room > this.pool.length) this.makeRoom(room);
    const start = this.starts[termId];
    const length = this.lengths[termId];
    this.pool.copyWithin(this.poolEnd, start, start + length);
    this.abandoned += this.rooms[termId];
    this.starts[termId] = this.poolEnd;
    this.rooms[termId] = room;
    this.poolEnd += room;
  }

  /** Makes room for `needed` more values at the end: compacts the pool, growing it when it is more than two-thirds full. */
  private makeRoom(needed: number): void {
    const used = this.poolEnd - this.abandoned;
    const size = Math.max(this.pool.length, Math.ceil((used + needed) * 1.5));
    this.compact(size, (_length, room) => room);
  }

  /**
   * Gives back the room a build leaves behind (the pool can be several
   * times what the lists hold by then): each list keeps an eighth more room
   * than it holds, so the next edits mostly append in place. Does nothing
   * when little room is idle, so calling it after every change is cheap.
   */
  trim(): void {
    let held = 0;
    for (let termId = 0; termId < this.lengths.length; termId++) held += this.lengths[termId];
    if (this.pool.length <= held * 1.5 + this.poolSize) return;
    const roomFor = (length: number) => Math.max(MIN_ROOM, length + ((length >> 3) & ~1));
    let size = this.poolSize;
    for (let termId = 0; termId < this.rooms.length; termId++) if (this.rooms[termId] > 0) size += roomFor(this.lengths[termId]);
    this.compact(size, roomFor);
  }

  /** Copies every list into a new pool of `size` values, each given `roomFor(length, room)` values of room. */
  private compact(size: number, roomFor: (length: number, room: number) => number): void {
    const pool = new Int32Array(size);
    let end = 0;
    for (let termId = 0; termId < this.rooms.length; termId++) {
      const room = this.rooms[termId];
      if (room === 0) continue;
      const start = this.starts[termId];
      const length = this.lengths[termId];
      pool.set(this.pool.subarray(start, start + length), end);
      this.starts[termId] = end;
      this.rooms[termId] = roomFor(length, room);
      end += this.rooms[termId];
    }
    this.pool = pool;
    this.poolEnd = end;
    this.abandoned = 0;
  }
}
