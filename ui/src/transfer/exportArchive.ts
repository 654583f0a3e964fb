import { readOpenedEntries } from '../store/entries';
import { buildManifest, MANIFEST_NAME, serializeEntry, uniqueMemberName, type ExportManifest } from './exportFormat';
import { writeZipBytes } from './zipWriter';

/** The most entries one archive holds; later ones in list order are left out. */
export const MAX_EXPORT_ENTRIES = 10000;

/**
 * Builds the export archive of every live entry (at most 10000, in the
 * default list order): one Markdown file per entry that can be opened with
 * the key, plus the manifest. Entries that cannot be opened are left out
 * silently and are not in the manifest. Nothing is written anywhere.
 */
export async function buildExportZip(masterKey: Uint8Array): Promise<{ bytes: Uint8Array; manifest: ExportManifest }> {
  const encoder = new TextEncoder();
  const members = new Map<string, Uint8Array>();
  const files: string[] = [];
  // Pages of opened entries with their tags; the page gets a turn between them.
  for await (const page of readOpenedEntries(masterKey, { order: 'list', limit: MAX_EXPORT_ENTRIES, withTags: true })) {
    for (const entry of page.entries) {
      const { name, content } = serializeEntry(entry, entry.text, entry.tags ?? []);
      const unique = uniqueMemberName(name, members);
      members.set(unique, encoder.encode(content));
      files.push(unique);
    }
  }
  const manifest = buildManifest(files);
  members.set(MANIFEST_NAME, encoder.encode(JSON.stringify(manifest, null, 2)));
  return { bytes: writeZipBytes(members), manifest };
}
