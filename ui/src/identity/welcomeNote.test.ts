import { describe, expect, it } from 'vitest';
import { decrypt, loadCipher } from '../store/cipher';
import { migrateDatabase } from '../store/migrations';
import { openMemoryConnection } from '../store/testing/memoryConnection';
import { seedWelcomeNote } from './welcomeNote';
import { WELCOME_NOTE_TEXT } from './welcomeNoteText';

describe('welcome note', () => {
  it('is inserted as a sealed, dirty, undated note with the book icon', async () => {
    const db = await openMemoryConnection();
    await migrateDatabase(db);
    await loadCipher();
    const key = crypto.getRandomValues(new Uint8Array(32));
    const id = await seedWelcomeNote(key, db);
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const row = await db.getFirstAsync<Record<string, string | null>>('SELECT * FROM entries WHERE id = ?', id);
    expect(row).toMatchObject({ date: null, entry_type: 'note', sync_status: 'dirty', icon: 'book', deleted_at: null });
    expect(row!.created_at).toBe(row!.updated_at);
    expect(row!.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(row!.encrypted_blob).not.toContain('Welcome');
    expect(decrypt({ ciphertext: row!.encrypted_blob!, nonce: row!.nonce! }, key)).toBe(WELCOME_NOTE_TEXT);
    expect(await db.getAllAsync('SELECT * FROM entry_tags')).toEqual([]);
  });

  it('tours the sections in order and ends with a line feed', () => {
    let inFence = false;
    const headings = WELCOME_NOTE_TEXT.split('\n').filter((line) => {
      if (line.startsWith('```')) inFence = !inFence;
      return !inFence && /^#{1,2} /.test(line);
    });
    expect(headings).toEqual([
      '# Welcome to velliq',
      '## Notes vs Journal',
      '## Tags as directories',
      '## Editor',
      '## Markdown cheatsheet',
      '## The rest',
    ]);
    expect(WELCOME_NOTE_TEXT.endsWith('\n')).toBe(true);
    expect(WELCOME_NOTE_TEXT.match(/^```/gm)).toHaveLength(2);
  });
});
