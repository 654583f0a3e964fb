// Entries restored from this program's own archive get an id derived from
// their original id and the account's master key. The same archive imported
// twice into one account gives the same ids, so the second run can see what
// it already wrote; another account (another key) gets unrelated ids, so its
// rows never collide on the server with the rows of the account they came from.

const encoder = new TextEncoder();

/** A function giving, for an original id, a version-4-shaped UUID derived with HMAC-SHA-256 under the master key. */
export async function restoredIdsUnder(masterKey: Uint8Array): Promise<(sourceId: string) => Promise<string>> {
  const key = await crypto.subtle.importKey('raw', masterKey as BufferSource, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  return (sourceId) => restoredEntryId(key, sourceId);
}

async function restoredEntryId(key: CryptoKey, sourceId: string): Promise<string> {
  const mac = new Uint8Array(await crypto.subtle.sign('HMAC', key, encoder.encode(`velliq-import-id:${sourceId}`)));
  const b = mac.slice(0, 16);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}
