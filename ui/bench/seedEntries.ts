// Rows for a journal-scale database: `count` sealed entries of about 2 KB,
// half journal entries an hour apart and half notes, tagged from a pool of
// 300 tags, sealed with the account's master key as the program seals them.
// Loaded in Node (through Vite's module loader) by benchmarks that fill a
// real program's database through its SQL bridge.
import { encrypt, loadCipher } from '../src/store/cipher';
import { recoveryPhraseToMasterKey } from '../src/identity/recoveryPhrase';
import { extractTags } from '../src/store/tags/tagSyntax';

export const SEED_TAG_POOL = 300;
export const ENTRY_COLUMNS =
  'id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status, base_updated_at, tags_indexed_at';

const SENTENCES = [
  'Walked along the river before work and thought about the plan for the week.',
  'The meeting moved to Thursday, so the draft needs another pass tonight.',
  'Lunch with the team ran long; we argued about the release checklist again.',
  'Read two chapters in the evening and wrote down the questions they raised.',
];

/** About 2 KB of text with three tags; tag `topic-N` cycles through the pool of 300. */
export function seedEntryText(i: number): string {
  let body = '';
  for (let s = 0; body.length < 1900; s++) body += SENTENCES[(i + s) % SENTENCES.length] + (s % 3 === 2 ? '\n\n' : ' ');
  return `# Entry ${i}\n\n${body}\n\n#topic-${i % (SEED_TAG_POOL - 2)} #area-${i % 2} #daily\n`;
}

export interface SeedBatch {
  /** Values for `INSERT INTO entries (ENTRY_COLUMNS)`, ten per row. */
  entries: (string | null)[];
  /** Values for `INSERT INTO entry_tags (entry_id, tag)`, two per row. */
  tags: string[];
}

/**
 * Seals entries `first` to `first + size - 1` with the key the recovery
 * phrase stands for. Ids are fixed by index, so a rerun replaces rather than adds.
 */
export async function sealSeedBatch(recoveryPhrase: string, first: number, size: number): Promise<SeedBatch> {
  await loadCipher();
  const key = recoveryPhraseToMasterKey(recoveryPhrase);
  const now = new Date().toISOString();
  const batch: SeedBatch = { entries: [], tags: [] };
  try {
    for (let i = first; i < first + size; i++) {
      const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
      const text = seedEntryText(i);
      const sealed = encrypt(text, key);
      const journal = i % 2 === 0;
      const date = journal ? new Date(Date.UTC(2020, 0, 1) + i * 3_600_000).toISOString() : null;
      batch.entries.push(id, date, journal ? 'journal' : 'note', sealed.ciphertext, sealed.nonce, now, now, 'synced', now, now);
      for (const tag of extractTags(text)) batch.tags.push(id, tag);
    }
  } finally {
    key.fill(0);
  }
  return batch;
}
