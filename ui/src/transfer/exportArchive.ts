import { getEntries, getTagsByEntry, readEntryContent } from '../store/entries';
import { buildManifest, MANIFEST_NAME, serializeEntry, uniqueMemberName, type ExportManifest } from './exportFormat';
import { writeZipBytes } from './zipWriter';

/** The most entries one archive holds; later ones in list order are left out. */
export const MAX_EXPORT_ENTRIES = 10000;

// Opening thousands of entries takes a while: let the page breathe between batches.
const YIELD_EVERY = 250;
const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Builds the export archive of every live entry (at most 10000, in the
 * default list order): one Markdown file per entry that can be opened with
 * the key, plus the manifest. Entries that cannot be opened are left out
 * silently and are not in the manifest. Nothing is written anywhere.
 */
export async function buildExportZip(masterKey: Uint8Array): Promise<{ bytes: Uint8Array; manifest: ExportManifest }> {
  const rows = await getEntries(MAX_EXPORT_ENTRIES, 0);
  const tagsById = await getTagsByEntry(rows.map((r) => r.id));
  const encoder = new TextEncoder();
  const members = new Map<string, Uint8Array>();
  const files: string[] = [];
  for (let i = 0; i < rows.length; i++) {
    if (i > 0 && i % YIELD_EVERY === 0) await nextTurn();
    const row = rows[i];
    let text: string;
    try {
      text = readEntryContent(row, masterKey);
    } catch {
      continue; // An entry sealed under another key is not part of this export.
    }
    const { name, content } = serializeEntry(row, text, tagsById.get(row.id) ?? []);
    const unique = uniqueMemberName(name, members);
    members.set(unique, encoder.encode(content));
    files.push(unique);
  }
  const manifest = buildManifest(files);
  members.set(MANIFEST_NAME, encoder.encode(JSON.stringify(manifest, null, 2)));
  return { bytes: writeZipBytes(members), manifest };
}
