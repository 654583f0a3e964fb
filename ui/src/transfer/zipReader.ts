// Reads ZIP archives from memory with the import's limits enforced while each
// member is inflated: a member is inflated in small input steps and dropped the
// moment its output passes the member limit, so a few kilobytes that would
// inflate to gigabytes never take more than the limit in memory or time.
// fflate does the inflating; the central directory walk is ours because no
// library offers bounded inflation per member.
import { Inflate } from 'fflate';
import { Crc32 } from './crc32';
import { ARCHIVE_TOO_LARGE, MAX_ARCHIVE_BYTES, MAX_MEMBER_BYTES, MAX_SEGMENT_BYTES } from './zipLimits';

/** One unpacked archive member. */
export interface ArchiveMember {
  path: string;
  data: Uint8Array;
  size: number;
}

/** A failure of the archive as a whole: damaged, unsupported or too large. */
export class ArchiveError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ArchiveError';
  }
}

interface CentralRecord {
  name: string;
  flags: number;
  method: number;
  crc: number;
  compressedSize: number;
  size: number;
  localOffset: number;
  isSymlink: boolean;
}

const EOCD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_EOCD = 0x06064b50;
const CENTRAL = 0x02014b50;
const LOCAL = 0x04034b50;
// Deflate expands at most about 1032:1, so one step yields at most ~8 MiB.
const INFLATE_STEP = 8192;

const damaged = (what: string) => new ArchiveError(`Damaged archive: ${what}`);
const nameDecoder = new TextDecoder('utf-8');
const utf8 = new TextEncoder();

class Reader {
  readonly view: DataView;
  constructor(readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  need(offset: number, length: number): void {
    if (offset < 0 || length < 0 || offset + length > this.bytes.length) throw damaged('a record runs past the end');
  }
  u16(offset: number): number {
    this.need(offset, 2);
    return this.view.getUint16(offset, true);
  }
  u32(offset: number): number {
    this.need(offset, 4);
    return this.view.getUint32(offset, true);
  }
  u64(offset: number): number {
    this.need(offset, 8);
    const value = this.view.getBigUint64(offset, true);
    if (value > BigInt(Number.MAX_SAFE_INTEGER)) throw damaged('a 64-bit field is out of range');
    return Number(value);
  }
}

function findEndOfCentralDirectory(r: Reader): number {
  const last = r.bytes.length - 22;
  const first = Math.max(0, last - 65535);
  for (let i = last; i >= first; i--) {
    if (r.view.getUint32(i, true) === EOCD) return i;
  }
  throw damaged('no end of central directory');
}

function readCentralDirectory(r: Reader): CentralRecord[] {
  if (r.bytes.length < 22) throw damaged('too short to be a ZIP file');
  const eocd = findEndOfCentralDirectory(r);
  let count = r.u16(eocd + 10);
  let offset = r.u32(eocd + 16);
  if (count === 0xffff || offset === 0xffffffff) {
    const locator = eocd - 20;
    if (locator >= 0 && r.u32(locator) === ZIP64_LOCATOR) {
      const z64 = r.u64(locator + 8);
      if (r.u32(z64) !== ZIP64_EOCD) throw damaged('bad ZIP64 end record');
      count = r.u64(z64 + 32);
      offset = r.u64(z64 + 48);
    }
  }
  const records: CentralRecord[] = [];
  let p = offset;
  for (let n = 0; n < count; n++) {
    if (r.u32(p) !== CENTRAL) throw damaged('bad central directory entry');
    const madeBy = r.u16(p + 4);
    const flags = r.u16(p + 8);
    const method = r.u16(p + 10);
    const crc = r.u32(p + 16);
    let compressedSize = r.u32(p + 20);
    let size = r.u32(p + 24);
    const nameLength = r.u16(p + 28);
    const extraLength = r.u16(p + 30);
    const commentLength = r.u16(p + 32);
    const external = r.u32(p + 38);
    let localOffset = r.u32(p + 42);
    r.need(p + 46, nameLength + extraLength + commentLength);
    const name = nameDecoder.decode(r.bytes.subarray(p + 46, p + 46 + nameLength)).normalize('NFC');
    // ZIP64 sizes and offset follow in this order, each only when its field is saturated.
    let e = p + 46 + nameLength;
    const extraEnd = e + extraLength;
    while (e + 4 <= extraEnd) {
      const id = r.u16(e);
      const length = r.u16(e + 2);
      if (id === 0x0001) {
        let q = e + 4;
        if (size === 0xffffffff) ((size = r.u64(q)), (q += 8));
        if (compressedSize === 0xffffffff) ((compressedSize = r.u64(q)), (q += 8));
        if (localOffset === 0xffffffff) localOffset = r.u64(q);
      }
      e += 4 + length;
    }
    const isSymlink = madeBy >> 8 === 3 && ((external >>> 16) & 0xf000) === 0xa000;
    records.push({ name, flags, method, crc, compressedSize, size, localOffset, isSymlink });
    p = extraEnd + commentLength;
  }
  return records;
}

/** Whether the name must never become a member: empty, absolute, NUL, "..", or an over-long segment. */
export function isUnsafeMemberName(name: string): boolean {
  if (name === '' || name.startsWith('/') || name.startsWith('\\') || name.includes('\0')) return true;
  return name.split(/[/\\]/).some((segment) => segment === '..' || utf8.encode(segment).length > MAX_SEGMENT_BYTES);
}

function isDroppedName(name: string): boolean {
  if (name.endsWith('/')) return true;
  if (name.startsWith('__MACOSX/')) return true;
  if (name === '.DS_Store' || name.endsWith('/.DS_Store')) return true;
  return isUnsafeMemberName(name);
}

const TOO_BIG = Symbol('too big');

/** The member's bytes, or null when they pass `limit` (found out while inflating, never after). */
function unpackMember(r: Reader, record: CentralRecord, limit: number): Uint8Array | null {
  if (record.flags & 1) throw new ArchiveError('Encrypted archives are not supported');
  if (record.method !== 0 && record.method !== 8) throw new ArchiveError(`Unsupported compression method ${record.method}`);
  if (r.u32(record.localOffset) !== LOCAL) throw damaged(`bad local header for ${record.name}`);
  const start = record.localOffset + 30 + r.u16(record.localOffset + 26) + r.u16(record.localOffset + 28);
  r.need(start, record.compressedSize);
  const packed = r.bytes.subarray(start, start + record.compressedSize);
  let data: Uint8Array;
  if (record.method === 0) {
    if (packed.length > limit) return null;
    data = packed.slice();
  } else {
    const chunks: Uint8Array[] = [];
    let total = 0;
    const inflater = new Inflate((chunk) => {
      total += chunk.length;
      if (total > limit) throw TOO_BIG;
      chunks.push(chunk);
    });
    try {
      if (packed.length === 0) inflater.push(new Uint8Array(0), true);
      for (let i = 0; i < packed.length; i += INFLATE_STEP) {
        inflater.push(packed.subarray(i, i + INFLATE_STEP), i + INFLATE_STEP >= packed.length);
      }
    } catch (error) {
      if (error === TOO_BIG) return null;
      throw damaged(`${record.name} cannot be inflated`);
    }
    data = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) (data.set(chunk, at), (at += chunk.length));
  }
  if (data.length !== record.size) throw damaged(`${record.name} has the wrong size`);
  const crc = new Crc32();
  crc.update(data);
  if (crc.value !== record.crc) throw damaged(`${record.name} fails its checksum`);
  return data;
}

interface Budget {
  kept: number;
}

function readLevel(bytes: Uint8Array, prefix: string, depth: number, budget: Budget, out: ArchiveMember[]): void {
  const r = new Reader(bytes);
  for (const record of readCentralDirectory(r)) {
    if (record.isSymlink || isDroppedName(record.name)) continue;
    const data = unpackMember(r, record, MAX_MEMBER_BYTES);
    if (data === null) continue;
    const path = prefix + record.name;
    // Some exporters wrap the real export in one more archive: open one level of those.
    if (depth === 0 && path.toLowerCase().endsWith('.zip')) {
      const slash = path.lastIndexOf('/');
      readLevel(data, slash < 0 ? '' : path.slice(0, slash + 1), depth + 1, budget, out);
      continue;
    }
    budget.kept += data.length;
    if (budget.kept > MAX_ARCHIVE_BYTES) throw new ArchiveError(ARCHIVE_TOO_LARGE);
    out.push({ path, data, size: data.length });
  }
}

/**
 * Unpacks an archive in memory, in archive order. Drops without record:
 * folders, "__MACOSX/", ".DS_Store", symbolic links, unsafe names and members
 * over 50 MiB. Archives found at the top level are opened one level deep, their
 * members taking the archive's folder. Names are returned in NFC. Throws an
 * `ArchiveError` for a damaged or unsupported archive and, with the message
 * "Archive too large to import safely.", once the kept members pass 200 MiB.
 */
export function readZipBytes(bytes: Uint8Array): ArchiveMember[] {
  const out: ArchiveMember[] = [];
  readLevel(bytes, '', 0, { kept: 0 }, out);
  return out;
}
