import type { DbConnection } from '../../src/store/connection';

/** A typical entry of about 2 KB with a few tags. */
export const SMALL_TEXT = `# Daily note\n\n${'Some words about the day, with #work and #home/garden tags. '.repeat(32)}`;

/** About 1 MB of Markdown: headings, paragraphs, lists, tags and code. */
export function bigEntryText(): string {
  const block = `## Section\n\nA paragraph with **bold**, *emphasis*, a [link](https://example.org) and #tag/path.\n- [ ] a task\n- item two\n\n\`\`\`js\nconst x = 1;\n\`\`\`\n\n`;
  return `# Big entry\n\n${block.repeat(Math.ceil(1_000_000 / block.length))}`;
}

/** Fills the database with `count` entries (one sealed text reused) and adds one 1 MB entry; resolves with its id. */
export async function fillEntries(
  db: DbConnection,
  count: number,
  key: Uint8Array,
  encrypt: (text: string, key: Uint8Array) => { ciphertext: string; nonce: string },
): Promise<string> {
  const small = encrypt(SMALL_TEXT, key);
  await db.runAsync(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
     INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status)
     SELECT 'bench-' || i, NULL, 'note', ?, ?, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'synced' FROM n`,
    [count, small.ciphertext, small.nonce],
  );
  const big = encrypt(bigEntryText(), key);
  const id = 'bench-big';
  await db.runAsync(
    `INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status)
     VALUES (?, NULL, 'note', ?, ?, '2026-01-02T00:00:00.000Z', '2026-01-02T00:00:00.000Z', 'synced')`,
    [id, big.ciphertext, big.nonce],
  );
  return id;
}

/** Resolves after the next frame has been painted. */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/** The p-th percentile (0–100) of a list of figures, nearest rank. */
export function percentile(values: readonly number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}
