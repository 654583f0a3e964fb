// Builds ZIP files byte by byte for tests that need what no well-behaved
// writer produces: members sharing one local record (the overlapping bomb),
// lying sizes, symbolic links, hostile names.
import { Deflate, deflateSync } from 'fflate';
import { Crc32 } from '../crc32';

export interface RawMember {
  name: string;
  /** Uncompressed content (used for the checksum and sizes unless overridden). */
  data?: Uint8Array;
  /** Already-deflated content with its real size and checksum; skips compression. */
  deflated?: { bytes: Uint8Array; size: number; crc: number };
  method?: 0 | 8 | 12;
  declaredSize?: number;
  crc?: number;
  symlink?: boolean;
  /** Point this central record at the local record of an earlier member instead of its own. */
  sameLocalAs?: number;
}

const enc = new TextEncoder();

function crcOf(data: Uint8Array): number {
  const c = new Crc32();
  c.update(data);
  return c.value;
}

/** The archive bytes for the members, with a central directory in the given order. */
export function rawZip(members: RawMember[]): Uint8Array {
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  const offsets: number[] = [];
  let offset = 0;
  members.forEach((m, index) => {
    const name = enc.encode(m.name);
    const method = m.method ?? 8;
    const data = m.data ?? new Uint8Array(0);
    const packed = m.deflated ? m.deflated.bytes : method === 8 ? deflateSync(data) : data;
    const size = m.declaredSize ?? (m.deflated ? m.deflated.size : data.length);
    const crc = m.crc ?? (m.deflated ? m.deflated.crc : crcOf(data));
    let localOffset = offset;
    if (m.sameLocalAs !== undefined) {
      localOffset = offsets[m.sameLocalAs];
    } else {
      const local = new Uint8Array(30 + name.length);
      const v = new DataView(local.buffer);
      v.setUint32(0, 0x04034b50, true);
      v.setUint16(4, 20, true);
      v.setUint16(6, 0x800, true);
      v.setUint16(8, method, true);
      v.setUint32(14, crc, true);
      v.setUint32(18, packed.length, true);
      v.setUint32(22, size, true);
      v.setUint16(26, name.length, true);
      local.set(name, 30);
      parts.push(local, packed);
      offset += local.length + packed.length;
    }
    offsets[index] = localOffset;
    const record = new Uint8Array(46 + name.length);
    const c = new DataView(record.buffer);
    c.setUint32(0, 0x02014b50, true);
    c.setUint16(4, m.symlink ? (3 << 8) | 20 : 20, true);
    c.setUint16(6, 20, true);
    c.setUint16(8, 0x800, true);
    c.setUint16(10, method, true);
    c.setUint32(16, crc, true);
    c.setUint32(20, packed.length, true);
    c.setUint32(24, size, true);
    c.setUint16(28, name.length, true);
    c.setUint32(38, m.symlink ? 0o120777 << 16 : 0, true);
    c.setUint32(42, localOffset, true);
    record.set(name, 46);
    central.push(record);
  });
  const centralSize = central.reduce((n, r) => n + r.length, 0);
  const end = new Uint8Array(22);
  const e = new DataView(end.buffer);
  e.setUint32(0, 0x06054b50, true);
  e.setUint16(8, members.length, true);
  e.setUint16(10, members.length, true);
  e.setUint32(12, centralSize, true);
  e.setUint32(16, offset, true);
  const all = [...parts, ...central, end];
  const out = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) (out.set(p, at), (at += p.length));
  return out;
}

const zeroKernels = new Map<number, { bytes: Uint8Array; size: number; crc: number }>();

/** `size` zero bytes deflated (kept for reuse), fed in 1 MiB steps so the test never holds the whole of it. */
export function deflatedZeros(size: number): { bytes: Uint8Array; size: number; crc: number } {
  const known = zeroKernels.get(size);
  if (known) return known;
  const step = new Uint8Array(1 << 20);
  const chunks: Uint8Array[] = [];
  const deflater = new Deflate({ level: 1 }, (chunk) => chunks.push(chunk));
  const crc = new Crc32();
  for (let left = size; left > 0; left -= step.length) {
    const piece = left >= step.length ? step : step.subarray(0, left);
    crc.update(piece);
    deflater.push(piece, false);
  }
  deflater.push(new Uint8Array(0), true);
  const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) (bytes.set(c, at), (at += c.length));
  const kernel = { bytes, size, crc: crc.value };
  zeroKernels.set(size, kernel);
  return kernel;
}
