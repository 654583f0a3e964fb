// What the index keeps of an entry and what a query gives back. Shared by the
// page, which sends opened entries, and the search worker, which indexes them:
// the title and tags are read out of the text where the text is indexed, so
// the page only hands the text over.
import { extractTags } from '../../store/tags';
import { extractNoteTitle } from '../../store/titles';
import type { FieldName, IndexedDocument, IndexHit } from './fullTextIndex';

/** What a hit carries besides its id. */
export interface StoredFields {
  title: string;
  entryType: 'journal' | 'note';
  updatedAt: string;
  date: string | null;
}

/** One ranked search result. */
export interface SearchResult extends StoredFields {
  id: string;
  score: number;
  /** For each matched index term, the fields it matched in. */
  match: Record<string, FieldName[]>;
  firstTerm: string | null;
}

/**
 * One page of opened entries as it crosses to the index: parallel columns,
 * which cost the sending thread less to copy than one object per entry.
 */
export interface IndexPage {
  ids: string[];
  texts: string[];
  entryTypes: StoredFields['entryType'][];
  updatedAts: string[];
  dates: (string | null)[];
}

/** The fields of an opened entry a page needs. */
export interface OpenedEntryFields {
  id: string;
  text: string;
  entry_type: string;
  updated_at: string;
  date?: string | null;
}

/** Packs opened entries into one page, in their order. */
export function indexPageOf(entries: readonly OpenedEntryFields[]): IndexPage {
  const page: IndexPage = { ids: [], texts: [], entryTypes: [], updatedAts: [], dates: [] };
  for (const entry of entries) {
    page.ids.push(entry.id);
    page.texts.push(entry.text);
    page.entryTypes.push(entry.entry_type === 'journal' ? 'journal' : 'note');
    page.updatedAts.push(entry.updated_at);
    page.dates.push(entry.date ?? null);
  }
  return page;
}

/** The document of the page's entry at `n`: its title, tags and text, and the fields a result shows. */
export function documentAt(page: IndexPage, n: number): IndexedDocument<StoredFields> {
  const text = page.texts[n];
  const title = extractNoteTitle(text);
  return {
    id: page.ids[n],
    title,
    tags: extractTags(text).join(' '),
    content: text,
    stored: { title, entryType: page.entryTypes[n], updatedAt: page.updatedAts[n], date: page.dates[n] },
  };
}

/** The result a hit gives. */
export function resultOf(hit: IndexHit<StoredFields>): SearchResult {
  return {
    id: hit.id,
    title: hit.stored.title ?? '',
    entryType: hit.stored.entryType ?? 'note',
    date: hit.stored.date,
    updatedAt: hit.stored.updatedAt,
    score: hit.score,
    match: hit.match,
    firstTerm: hit.firstTerm,
  };
}
