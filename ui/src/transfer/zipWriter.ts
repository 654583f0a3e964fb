import { Crc32 } from './crc32';
import { Deflater } from './deflate';

// A fixed modification time keeps archives of the same entries byte-identical:
// 2020-01-01 00:00:00 in the MS-DOS form ZIP records.
const DOS_TIME = 0;
const DOS_DATE = ((2020 - 1980) << 9) | (1 << 5) | 1;
const UTF8_NAMES = 0x0800;
const DEFLATE = 8;
const VERSION = 20;
const LOCAL_HEADER = 30;
const CENTRAL_HEADER = 46;
const END_RECORD = 22;
// Past these the classic records overflow and ZIP64 would be needed; an export never comes near.
const MAX_MEMBERS = 0xffff;
const MAX_OFFSET = 0xffffffff;

interface Packed {
  name: Uint8Array;
  data: Uint8Array;
  crc: number;
  size: number;
  offset: number;
}

/**
 * Packs members into a standard ZIP: every member compressed with DEFLATE,
 * names in UTF-8 (flagged as such), no folder members, in the map's order.
 * One compressor serves all members, so thousands of small ones cost no
 * more set-up than one large one. Throws when the archive would need ZIP64.
 */
export function writeZipBytes(members: ReadonlyMap<string, Uint8Array>): Uint8Array {
  if (members.size > MAX_MEMBERS) throw new Error('Too many members for a ZIP archive without ZIP64');
  const deflater = new Deflater();
  const encoder = new TextEncoder();
  const packed: Packed[] = [];
  let offset = 0;
  let centralSize = 0;
  for (const [name, data] of members) {
    const crc = new Crc32();
    crc.update(data);
    const entry = { name: encoder.encode(name), data: deflater.deflateRaw(data), crc: crc.value, size: data.length, offset };
    packed.push(entry);
    offset += LOCAL_HEADER + entry.name.length + entry.data.length;
    centralSize += CENTRAL_HEADER + entry.name.length;
    if (offset > MAX_OFFSET || data.length > MAX_OFFSET) throw new Error('Archive too large for ZIP without ZIP64');
  }
  const bytes = new Uint8Array(offset + centralSize + END_RECORD);
  const view = new DataView(bytes.buffer);
  const common = (at: number, entry: Packed) => {
    view.setUint16(at, VERSION, true);
    view.setUint16(at + 2, UTF8_NAMES, true);
    view.setUint16(at + 4, DEFLATE, true);
    view.setUint16(at + 6, DOS_TIME, true);
    view.setUint16(at + 8, DOS_DATE, true);
    view.setUint32(at + 10, entry.crc, true);
    view.setUint32(at + 14, entry.data.length, true);
    view.setUint32(at + 18, entry.size, true);
    view.setUint16(at + 22, entry.name.length, true);
  };
  for (const entry of packed) {
    const at = entry.offset;
    view.setUint32(at, 0x04034b50, true);
    common(at + 4, entry);
    bytes.set(entry.name, at + LOCAL_HEADER);
    bytes.set(entry.data, at + LOCAL_HEADER + entry.name.length);
  }
  let at = offset;
  for (const entry of packed) {
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, VERSION, true);
    common(at + 6, entry);
    // Extra field, comment, disk, attributes: all zero.
    view.setUint32(at + 42, entry.offset, true);
    bytes.set(entry.name, at + CENTRAL_HEADER);
    at += CENTRAL_HEADER + entry.name.length;
  }
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, packed.length, true);
  view.setUint16(at + 10, packed.length, true);
  view.setUint32(at + 12, centralSize, true);
  view.setUint32(at + 16, offset, true);
  return bytes;
}
