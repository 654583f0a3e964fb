// A raw DEFLATE (RFC 1951) compressor whose tables live as long as it does.
// An export packs thousands of small members; a general compressor sets up
// fresh match tables (well over 100 KB) for each one, and allocating and
// collecting those dominated the whole export. Here one compressor serves
// every member: its hash chains are made stale by moving a base offset
// instead of clearing them, and each block is written with dynamic Huffman
// codes, the fixed codes or stored bytes, whichever is smallest. Matching
// follows zlib's level 6: hash chains of at most 128 candidates, a match of
// 128 bytes or more is taken at once, and lazy evaluation for shorter ones.

const WINDOW = 32768;
const WINDOW_MASK = WINDOW - 1;
const HASH_BITS = 15;
const HASH_MASK = (1 << HASH_BITS) - 1;
const MIN_MATCH = 3;
const MAX_MATCH = 258;
const MAX_CHAIN = 128;
const NICE_MATCH = 128;
const MAX_LAZY = 16;
const GOOD_MATCH = 8;
const BLOCK_SYMBOLS = 16384;
const MAX_STORED = 65535;
// Kept below 2^31 so positions stay small integers in Int32Array.
const BASE_LIMIT = 1 << 30;

const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DIST_BASE = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385,
  24577,
];
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
const CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

// Length 3..258 → index into LENGTH_BASE; distance → index into DIST_BASE (through two tables).
const LENGTH_CODE = new Uint8Array(MAX_MATCH + 1);
for (let code = 0; code < LENGTH_BASE.length; code++) {
  const end = code + 1 < LENGTH_BASE.length ? LENGTH_BASE[code + 1] : MAX_MATCH + 1;
  for (let len = LENGTH_BASE[code]; len < end; len++) LENGTH_CODE[len] = code;
}
LENGTH_CODE[MAX_MATCH] = 28;
const DIST_CODE_LOW = new Uint8Array(257); // distances 1..256
const DIST_CODE_HIGH = new Uint8Array(256); // (distance - 1) >> 7 for longer ones
for (let code = 0; code < DIST_BASE.length; code++) {
  const end = code + 1 < DIST_BASE.length ? DIST_BASE[code + 1] : WINDOW + 1;
  for (let d = DIST_BASE[code]; d < end; d++) {
    if (d <= 256) DIST_CODE_LOW[d] = code;
    else DIST_CODE_HIGH[(d - 1) >> 7] = code;
  }
}
const distCode = (d: number) => (d <= 256 ? DIST_CODE_LOW[d] : DIST_CODE_HIGH[(d - 1) >> 7]);

// The fixed codes' lengths (RFC 1951, 3.2.6).
const FIXED_LIT_LENGTHS = new Uint8Array(288);
FIXED_LIT_LENGTHS.fill(8, 0, 144).fill(9, 144, 256).fill(7, 256, 280).fill(8, 280, 288);
const FIXED_DIST_LENGTHS = new Uint8Array(30).fill(5);

/** A Huffman code: bit lengths and the codes, already bit-reversed for LSB-first writing. */
interface Code {
  lengths: Uint8Array;
  codes: Uint16Array;
}

const lengthCount = new Uint16Array(16);
const nextCode = new Uint16Array(16);

function canonicalCodes(lengths: Uint8Array, codes: Uint16Array): void {
  const count = lengthCount.fill(0);
  for (let i = 0; i < lengths.length; i++) count[lengths[i]]++;
  count[0] = 0;
  const next = nextCode;
  let code = 0;
  for (let bits = 1; bits < 16; bits++) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (let i = 0; i < lengths.length; i++) {
    const len = lengths[i];
    if (len === 0) {
      codes[i] = 0;
      continue;
    }
    let value = next[len]++;
    let reversed = 0;
    for (let b = 0; b < len; b++) {
      reversed = (reversed << 1) | (value & 1);
      value >>= 1;
    }
    codes[i] = reversed;
  }
}

function fixedCode(lengths: Uint8Array): Code {
  const codes = new Uint16Array(lengths.length);
  canonicalCodes(lengths, codes);
  return { lengths, codes };
}
const FIXED_LIT = fixedCode(FIXED_LIT_LENGTHS);
const FIXED_DIST = fixedCode(FIXED_DIST_LENGTHS);

// Scratch space for building codes (at most 286 symbols); single-threaded, so shared.
const sortKeys = new Uint32Array(286);
const nodeWeight = new Uint32Array(2 * 286);
const nodeParent = new Uint16Array(2 * 286);
const nodeDepth = new Uint8Array(2 * 286);
const leafSymbol = new Uint16Array(286);
const leafWeight = new Uint32Array(286);

/**
 * Huffman code lengths of at most `limit` bits for the frequencies. A code
 * always has at least two symbols, so every decoder accepts it. Frequencies
 * are halved and the tree rebuilt until it fits the limit.
 */
function buildLengths(freq: Uint32Array, limit: number, lengths: Uint8Array): void {
  lengths.fill(0);
  let leaves = 0;
  for (let i = 0; i < freq.length; i++) {
    if (freq[i] === 0) continue;
    leafSymbol[leaves] = i;
    leafWeight[leaves++] = freq[i];
  }
  while (leaves < 2) {
    // Give a lone symbol (or none) a partner, so the code is complete.
    leafSymbol[leaves] = leaves === 1 && leafSymbol[0] === 0 ? 1 : 0;
    leafWeight[leaves++] = 1;
  }
  for (;;) {
    // Ascending weight, ties by symbol: one numeric sort of packed keys.
    for (let k = 0; k < leaves; k++) sortKeys[k] = leafWeight[k] * 512 + k;
    const keys = sortKeys.subarray(0, leaves).sort();
    for (let k = 0; k < leaves; k++) nodeWeight[k] = leafWeight[keys[k] & 511];
    const total = 2 * leaves - 1;
    let leaf = 0;
    let inner = leaves;
    for (let made = leaves; made < total; made++) {
      let a: number;
      let b: number;
      if (leaf < leaves && (inner >= made || nodeWeight[leaf] <= nodeWeight[inner])) a = leaf++;
      else a = inner++;
      if (leaf < leaves && (inner >= made || nodeWeight[leaf] <= nodeWeight[inner])) b = leaf++;
      else b = inner++;
      nodeWeight[made] = nodeWeight[a] + nodeWeight[b];
      nodeParent[a] = made;
      nodeParent[b] = made;
    }
    nodeDepth[total - 1] = 0;
    let deepest = 0;
    for (let node = total - 2; node >= 0; node--) {
      const depth = nodeDepth[nodeParent[node]] + 1;
      nodeDepth[node] = depth;
      if (node < leaves && depth > deepest) deepest = depth;
    }
    if (deepest <= limit) {
      for (let k = 0; k < leaves; k++) lengths[leafSymbol[keys[k] & 511]] = nodeDepth[k];
      return;
    }
    for (let k = 0; k < leaves; k++) leafWeight[k] = Math.max(1, leafWeight[k] >> 1);
  }
}

/** Run-length form of a table's code lengths: symbols 0..18 with their repeat counts. */
function runLengths(lengths: Uint8Array, count: number, symbols: number[], extras: number[]): void {
  let i = 0;
  while (i < count) {
    const value = lengths[i];
    let run = 1;
    while (i + run < count && lengths[i + run] === value) run++;
    i += run;
    if (value === 0) {
      while (run >= 11) {
        const take = Math.min(run, 138);
        (symbols.push(18), extras.push(take - 11));
        run -= take;
      }
      if (run >= 3) {
        (symbols.push(17), extras.push(run - 3));
        run = 0;
      }
    } else {
      (symbols.push(value), extras.push(0));
      run--;
      while (run >= 3) {
        const take = Math.min(run, 6);
        (symbols.push(16), extras.push(take - 3));
        run -= take;
      }
    }
    for (; run > 0; run--) (symbols.push(value), extras.push(0));
  }
}

const CL_EXTRA_BITS = [2, 3, 7];

/**
 * One compressor for any number of independent raw DEFLATE streams. Not for
 * use by two callers at once; every call's output stands alone.
 */
export class Deflater {
  // Chain heads per hash and links per window slot, as base + position + 1.
  private readonly head = new Int32Array(1 << HASH_BITS);
  private readonly prev = new Int32Array(WINDOW);
  private base = 0;
  private readonly symLength = new Uint16Array(BLOCK_SYMBOLS);
  private readonly symValue = new Uint16Array(BLOCK_SYMBOLS);
  private readonly litFreq = new Uint32Array(286);
  private readonly distFreq = new Uint32Array(30);
  private readonly litCode: Code = { lengths: new Uint8Array(286), codes: new Uint16Array(286) };
  private readonly distCode: Code = { lengths: new Uint8Array(30), codes: new Uint16Array(30) };
  private readonly clCode: Code = { lengths: new Uint8Array(19), codes: new Uint16Array(19) };
  private readonly clFreq = new Uint32Array(19);
  private out = new Uint8Array(1 << 16);
  private outLength = 0;
  private bitBuffer = 0;
  private bitCount = 0;

  /** The raw DEFLATE stream of `data` (no zlib or gzip wrapper). */
  deflateRaw(data: Uint8Array): Uint8Array {
    this.outLength = 0;
    this.bitBuffer = 0;
    this.bitCount = 0;
    if (this.base + data.length + WINDOW > BASE_LIMIT) {
      this.head.fill(0);
      this.prev.fill(0);
      this.base = 0;
    }
    this.compress(data);
    this.flushBits();
    // Every earlier position is now older than any later input can reach.
    this.base += data.length + WINDOW + 1;
    return this.out.slice(0, this.outLength);
  }

  private hashAt(data: Uint8Array, i: number): number {
    return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & HASH_MASK;
  }

  private insert(data: Uint8Array, i: number): number {
    const h = this.hashAt(data, i);
    const previous = this.head[h];
    this.prev[i & WINDOW_MASK] = previous;
    this.head[h] = this.base + i + 1;
    return previous;
  }

  /** The longest match for position `i` along the chain starting at `candidate`: length << 16 | distance, or 0. */
  private longestMatch(data: Uint8Array, i: number, candidate: number, prevLength: number): number {
    const base = this.base;
    const available = Math.min(MAX_MATCH, data.length - i);
    if (available < MIN_MATCH) return 0;
    let bestLength = Math.max(prevLength, MIN_MATCH - 1);
    let bestDistance = 0;
    let chain = prevLength >= GOOD_MATCH ? MAX_CHAIN >> 2 : MAX_CHAIN;
    let last = base + i + 1;
    while (candidate > base && candidate < last && chain-- > 0) {
      const j = candidate - base - 1;
      const distance = i - j;
      if (distance > WINDOW) break;
      if (data[j + bestLength] === data[i + bestLength] && data[j] === data[i] && data[j + 1] === data[i + 1]) {
        let length = 2;
        while (length < available && data[j + length] === data[i + length]) length++;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length >= NICE_MATCH || length >= available) break;
        }
      }
      last = candidate;
      candidate = this.prev[j & WINDOW_MASK];
    }
    return bestDistance ? (bestLength << 16) | bestDistance : 0;
  }

  private compress(data: Uint8Array): void {
    const n = data.length;
    let symbols = 0;
    let blockStart = 0;
    const emitBlock = (end: number, last: boolean) => {
      this.writeBlock(data, blockStart, end, symbols, last);
      symbols = 0;
      blockStart = end;
    };
    const literal = (i: number) => {
      this.symLength[symbols] = 0;
      this.symValue[symbols++] = data[i];
    };
    let i = 0;
    // A match found at the previous position, waiting to see whether this one is longer.
    let pending = 0;
    while (i < n) {
      if (symbols >= BLOCK_SYMBOLS - 2) emitBlock(i - (pending ? 1 : 0), false);
      const candidate = i + MIN_MATCH <= n ? this.insert(data, i) : 0;
      const prevLength = pending >>> 16;
      const match = candidate && prevLength < MAX_LAZY ? this.longestMatch(data, i, candidate, prevLength) : 0;
      if (pending) {
        if (match >>> 16 > prevLength) {
          // The match here is longer: the previous byte goes out alone.
          literal(i - 1);
          pending = match;
          i++;
          continue;
        }
        // Take the previous match; it started one byte back.
        const start = i - 1;
        this.symLength[symbols] = prevLength;
        this.symValue[symbols++] = pending & 0xffff;
        pending = 0;
        const end = start + prevLength;
        for (let k = i + 1; k < end; k++) if (k + MIN_MATCH <= n) this.insert(data, k);
        i = end;
        continue;
      }
      if (match && match >>> 16 >= NICE_MATCH) {
        this.symLength[symbols] = match >>> 16;
        this.symValue[symbols++] = match & 0xffff;
        const end = i + (match >>> 16);
        for (let k = i + 1; k < end; k++) if (k + MIN_MATCH <= n) this.insert(data, k);
        i = end;
        continue;
      }
      if (match) pending = match;
      else literal(i);
      i++;
    }
    if (pending) {
      this.symLength[symbols] = pending >>> 16;
      this.symValue[symbols++] = pending & 0xffff;
    }
    emitBlock(n, true);
  }

  private writeBlock(data: Uint8Array, start: number, end: number, symbols: number, last: boolean): void {
    const litFreq = this.litFreq.fill(0);
    const distFreq = this.distFreq.fill(0);
    let extraBits = 0;
    for (let s = 0; s < symbols; s++) {
      const length = this.symLength[s];
      if (length === 0) {
        litFreq[this.symValue[s]]++;
      } else {
        const lc = LENGTH_CODE[length];
        const dc = distCode(this.symValue[s]);
        litFreq[257 + lc]++;
        distFreq[dc]++;
        extraBits += LENGTH_EXTRA[lc] + DIST_EXTRA[dc];
      }
    }
    litFreq[256] = 1;

    const lit = this.litCode;
    const dist = this.distCode;
    buildLengths(litFreq, 15, lit.lengths);
    buildLengths(distFreq, 15, dist.lengths);
    let litCount = 286;
    while (litCount > 257 && lit.lengths[litCount - 1] === 0) litCount--;
    let distCount = 30;
    while (distCount > 1 && dist.lengths[distCount - 1] === 0) distCount--;
    const clSymbols: number[] = [];
    const clExtras: number[] = [];
    runLengths(lit.lengths, litCount, clSymbols, clExtras);
    runLengths(dist.lengths, distCount, clSymbols, clExtras);
    const clFreq = this.clFreq.fill(0);
    for (const symbol of clSymbols) clFreq[symbol]++;
    const cl = this.clCode;
    buildLengths(clFreq, 7, cl.lengths);
    let clCount = 19;
    while (clCount > 4 && cl.lengths[CODE_LENGTH_ORDER[clCount - 1]] === 0) clCount--;

    let dynamicBits = 3 + 5 + 5 + 4 + 3 * clCount + extraBits;
    for (let k = 0; k < 19; k++) dynamicBits += clFreq[k] * cl.lengths[k];
    dynamicBits += 2 * clFreq[16] + 3 * clFreq[17] + 7 * clFreq[18];
    let fixedBits = 3 + extraBits;
    for (let k = 0; k < 286; k++) {
      dynamicBits += litFreq[k] * lit.lengths[k];
      fixedBits += litFreq[k] * FIXED_LIT_LENGTHS[k];
    }
    for (let k = 0; k < 30; k++) {
      dynamicBits += distFreq[k] * dist.lengths[k];
      fixedBits += distFreq[k] * 5;
    }
    const raw = end - start;
    const storedBits = Math.max(1, Math.ceil(raw / MAX_STORED)) * (3 + 7 + 32) + 8 * raw;

    if (storedBits <= fixedBits && storedBits <= dynamicBits) {
      this.writeStored(data, start, end, last);
      return;
    }
    if (fixedBits <= dynamicBits) {
      this.writeBits(last ? 1 : 0, 1);
      this.writeBits(1, 2);
      this.writeSymbols(symbols, FIXED_LIT, FIXED_DIST);
      return;
    }
    canonicalCodes(lit.lengths, lit.codes);
    canonicalCodes(dist.lengths, dist.codes);
    canonicalCodes(cl.lengths, cl.codes);
    this.writeBits(last ? 1 : 0, 1);
    this.writeBits(2, 2);
    this.writeBits(litCount - 257, 5);
    this.writeBits(distCount - 1, 5);
    this.writeBits(clCount - 4, 4);
    for (let k = 0; k < clCount; k++) this.writeBits(cl.lengths[CODE_LENGTH_ORDER[k]], 3);
    for (let k = 0; k < clSymbols.length; k++) {
      const symbol = clSymbols[k];
      this.writeBits(cl.codes[symbol], cl.lengths[symbol]);
      if (symbol >= 16) this.writeBits(clExtras[k], CL_EXTRA_BITS[symbol - 16]);
    }
    this.writeSymbols(symbols, lit, dist);
  }

  private writeSymbols(symbols: number, lit: Code, dist: Code): void {
    for (let s = 0; s < symbols; s++) {
      const length = this.symLength[s];
      const value = this.symValue[s];
      if (length === 0) {
        this.writeBits(lit.codes[value], lit.lengths[value]);
        continue;
      }
      const lc = LENGTH_CODE[length];
      this.writeBits(lit.codes[257 + lc], lit.lengths[257 + lc]);
      if (LENGTH_EXTRA[lc]) this.writeBits(length - LENGTH_BASE[lc], LENGTH_EXTRA[lc]);
      const dc = distCode(value);
      this.writeBits(dist.codes[dc], dist.lengths[dc]);
      if (DIST_EXTRA[dc]) this.writeBits(value - DIST_BASE[dc], DIST_EXTRA[dc]);
    }
    this.writeBits(lit.codes[256], lit.lengths[256]);
  }

  private writeStored(data: Uint8Array, start: number, end: number, last: boolean): void {
    let at = start;
    do {
      const size = Math.min(MAX_STORED, end - at);
      const final = last && at + size === end;
      this.writeBits(final ? 1 : 0, 1);
      this.writeBits(0, 2);
      this.flushBits();
      this.reserve(4 + size);
      const out = this.out;
      out[this.outLength++] = size & 255;
      out[this.outLength++] = size >> 8;
      out[this.outLength++] = ~size & 255;
      out[this.outLength++] = (~size >> 8) & 255;
      out.set(data.subarray(at, at + size), this.outLength);
      this.outLength += size;
      at += size;
    } while (at < end);
  }

  private reserve(bytes: number): void {
    if (this.outLength + bytes <= this.out.length) return;
    const grown = new Uint8Array(Math.max(this.out.length * 2, this.outLength + bytes));
    grown.set(this.out.subarray(0, this.outLength));
    this.out = grown;
  }

  private writeBits(value: number, count: number): void {
    this.bitBuffer |= value << this.bitCount;
    this.bitCount += count;
    if (this.bitCount >= 8) {
      this.reserve(3);
      while (this.bitCount >= 8) {
        this.out[this.outLength++] = this.bitBuffer & 255;
        this.bitBuffer >>>= 8;
        this.bitCount -= 8;
      }
    }
  }

  /** Writes out a partial byte, padded with zero bits. */
  private flushBits(): void {
    if (this.bitCount > 0) {
      this.reserve(1);
      this.out[this.outLength++] = this.bitBuffer & 255;
    }
    this.bitBuffer = 0;
    this.bitCount = 0;
  }
}
