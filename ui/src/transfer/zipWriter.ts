import { zipSync, type Zippable } from 'fflate';

// A fixed modification time keeps archives of the same entries byte-identical.
const MEMBER_TIME = new Date(Date.UTC(2020, 0, 1));

/**
 * Packs members into a standard ZIP: every member compressed with DEFLATE at
 * level 6, names in UTF-8, no folder members, in the map's order.
 */
export function writeZipBytes(members: ReadonlyMap<string, Uint8Array>): Uint8Array {
  const files: Zippable = {};
  for (const [name, data] of members) files[name] = [data, { level: 6, mtime: MEMBER_TIME }];
  return zipSync(files);
}
