/**
 * Overwrites a byte array with zeros. Does nothing for a missing or empty
 * array; a failure to write (a detached buffer) is ignored, because the caller
 * is dropping the bytes either way.
 */
export function wipeBytes(bytes: Uint8Array | null | undefined): void {
  if (!bytes || bytes.length === 0) return;
  try {
    bytes.fill(0);
  } catch {
    /* detached or frozen: nothing more can be done */
  }
}
