import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import type { MemoryConnection } from '../store/testing/memoryConnection';
import { closeRepositoryDatabase, openRepositoryDatabase, TEST_KEY } from '../store/entries/testing/repositoryDatabase';
import { buildPreflightSummary, prepareImport } from './prepareImport';
import { runImport, type DailyChoice } from './runImport';
import { readBackEntries, zipFixture } from './testing/archives';

let db: MemoryConnection;
beforeEach(async () => {
  db = await openRepositoryDatabase();
});
afterEach(() => closeRepositoryDatabase(db));

async function importArchive(bytes: Uint8Array, dailyChoice: DailyChoice = 'journal') {
  const prepared = await prepareImport({ bytes });
  const result = await runImport(prepared, { masterKey: TEST_KEY, dailyChoice });
  const entries = (await readBackEntries(TEST_KEY)).map(({ type, date, text, tags }) => ({ type, date, text, tags }));
  return { summary: buildPreflightSummary(prepared), result, entries };
}

const text = (s: string) => new TextEncoder().encode(s);

describe('a fixture per format, in the shape each application writes', () => {
  it('an Obsidian vault: folders become tags, front matter gives title and tags, daily notes become journal entries', async () => {
    const { summary, result, entries } = await importArchive(zipFixture('obsidian'));
    expect(summary).toMatchObject({ total: 4, fileCount: 4, dailyMatches: 1, hasManifest: false });
    expect(summary.skips).toEqual([{ reason: 'attachment_not_imported', count: 1 }]);
    expect(result).toMatchObject({ imported: 4, skipped: 1, cancelled: false });
    expect(entries).toEqual([
      {
        type: 'journal',
        date: '2024-01-15T12:00:00.000Z',
        text: '# 2024-01-15\n\nWalked to the harbour before breakfast. #walks\n\n#Vault/Daily\n',
        tags: ['Vault/Daily', 'walks'],
      },
      {
        type: 'note',
        date: null,
        text: '# Garden plan\n\n## Beds\n\n- tomatoes by the fence\n- herbs near the door\n\n#garden #spring-planting #Vault/Projects\n',
        tags: ['Vault/Projects', 'garden', 'spring-planting'],
      },
      { type: 'note', date: null, text: '# Inbox\n\nCall the plumber.\n\n#Vault\n', tags: ['Vault'] },
      { type: 'note', date: null, text: '# Only frontmatter\n\n#empty #Vault\n', tags: ['Vault', 'empty'] },
    ]);
  });

  it('an Obsidian vault with the notes option: the daily note stays a note with its folder tag', async () => {
    const { entries } = await importArchive(zipFixture('obsidian'), 'notes');
    expect(entries[0]).toMatchObject({ type: 'note', date: null, tags: ['Vault/Daily', 'walks'] });
  });

  it('a Notion export nested in an outer archive: ids leave Markdown titles, HTML is stripped of scripts, handlers and unsafe links; the contents page is no page', async () => {
    const { summary, entries } = await importArchive(zipSync({ 'Export-5f1c-Part-1.zip': zipFixture('notion') }));
    expect(summary).toMatchObject({ total: 2, fileCount: 2, skips: [] });
    const html = entries.find((e) => e.text.includes('passport'))!;
    const markdown = entries.find((e) => e !== html)!;
    expect(markdown.text).toBe(
      '# Trip Plan\n\nStatus: Planning\n\nPack light. See [Packing](Packing%20fedcba9876543210fedcba9876543210.md).\n',
    );
    expect(html.text.split('\n')[0]).toBe('# Trip Plan');
    expect(html.text).toContain('Pack **light**.');
    expect(html.text).toContain('- passport\n- charger');
    expect(html.text).toContain('bad link and [maps](https://example.org/maps)');
    expect(html.text).toContain('```\nticket: 42\n```');
    for (const banned of ['pwned', 'alert', 'onclick', 'onerror', 'javascript:', 'page-cover', 'Status', 'color: red']) {
      expect(html.text).not.toContain(banned);
    }
  });

  it('a Day One export whose signature lies beyond the first 2048 bytes: dated journal entries with tags, blank ones left out', async () => {
    const { summary, entries } = await importArchive(zipFixture('dayone'));
    expect(summary).toMatchObject({ total: 2, fileCount: 1, skips: [] });
    expect(entries).toEqual([
      {
        type: 'journal',
        date: '2024-01-15T08:30:00.000Z',
        text: '# Harbour morning\n\nThe ferry was late again\\. `[image (not imported)]`\n\n#Travel #Ferry-Rides\n',
        tags: ['Ferry-Rides', 'Travel'],
      },
      { type: 'journal', date: '2024-01-17T07:00:00.000Z', text: '# Slept well.\n\nSlept well.\n', tags: [] },
    ]);
  });

  it('a Standard Notes backup saved as .txt, key items first: notes with nested tags, rich-editor notes as Markdown, trashed notes and the Items/ copies left out', async () => {
    const { summary, entries } = await importArchive(zipFixture('standardnotes'));
    expect(summary).toMatchObject({ total: 2, fileCount: 1, skips: [] });
    expect(entries).toEqual([
      {
        type: 'note',
        date: null,
        text: '# Recipes\n\nSoup: leeks, potatoes.\n\n#Cooking #Cooking/Soups-Stews\n',
        tags: ['Cooking', 'Cooking/Soups-Stews'],
      },
      {
        type: 'note',
        date: null,
        text: [
          '# Week 5',
          '',
          '## Weekly review',
          '',
          '**Done** this week, see [notes](https://example.org/notes)',
          '',
          '- [x] ship it',
          '- [ ] write docs',
          '',
          '1. first',
          '  - nested',
          '',
          '> Stay curious',
          '',
          '```javascript',
          'let x = 1;',
          'x += 1;',
          '```',
          '',
        ].join('\n'),
        tags: [],
      },
    ]);
  });

  it('an Evernote export: to-dos, styled checklists, media and encrypted blocks, tags and titles with entities', async () => {
    const { summary, entries } = await importArchive(zipFixture('evernote'));
    expect(summary).toMatchObject({ total: 2, fileCount: 1, skips: [] });
    expect(entries[0].text).toBe(
      '# Groceries & errands\n\n- [x] Milk\n\n- [ ] Eggs\n\n`[image (not imported)]`\n\n`[encrypted block (not imported)]`\n\nCall **Sam**\n\n#home #Week-Plan\n',
    );
    expect(entries[0].tags).toEqual(['Week-Plan', 'home']);
    expect(entries[1].text).toBe('# Packing list\n\nFor the weekend:\n\n- [x] Tent\n- [ ] Stove\n');
  });
});
