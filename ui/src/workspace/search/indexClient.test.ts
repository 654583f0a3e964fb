import { describe, expect, it } from 'vitest';
import { holdBackgroundWork } from '../../platform/userWaiting';
import { IndexClosedError, startIndex } from './indexClient';
import { indexPageOf, type IndexPage } from './searchDocuments';

const entry = (id: string, text: string, entry_type = 'note') => ({ id, text, entry_type, updated_at: '2026-01-01T00:00:00.000Z' });

describe('the index behind its request channel', () => {
  it('takes pages, removals and queries in the order they were asked, without waiting between them', async () => {
    const index = startIndex('this thread');
    // Nothing is awaited until the end: each request must see every one before it.
    const added = index.add(indexPageOf([entry('a', '# Harbour walk\nboats #travel/coast', 'journal'), entry('b', '# Kiln\nboats')]));
    const before = index.query('boats', 10);
    const removed = index.remove(['b']);
    const after = index.query('boats', 10);
    const tagged = index.query('coast', 10);
    expect(await added).toBe(2);
    expect((await before).map((r) => r.id).sort()).toEqual(['a', 'b']);
    await removed;
    expect(await after).toEqual([expect.objectContaining({ id: 'a', title: 'Harbour walk', entryType: 'journal', date: null })]);
    expect((await tagged).map((r) => r.id)).toEqual(['a']);
    index.close();
  });

  it('a request the index cannot carry out fails alone; the requests after it are still answered', async () => {
    const index = startIndex('this thread');
    await index.add(indexPageOf([entry('a', 'lantern')]));
    const broken = { ids: ['x'], texts: [null], entryTypes: ['note'], updatedAts: [''], dates: [null] } as unknown as IndexPage;
    await expect(index.add(broken)).rejects.toThrow(/^search index: /);
    expect((await index.query('lantern', 10)).map((r) => r.id)).toEqual(['a']);
    index.close();
  });

  it('requests already asked wait while an entry is being opened, then are answered in order', async () => {
    const index = startIndex('this thread');
    const release = holdBackgroundWork();
    const answered: string[] = [];
    const added = index.add(indexPageOf([entry('a', 'lantern')])).then(() => answered.push('add'));
    const found = index.query('lantern', 10).then((results) => answered.push(`query ${results.length}`));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(answered).toEqual([]);
    release();
    await Promise.all([added, found]);
    expect(answered).toEqual(['add', 'query 1']);
    index.close();
  });

  it('closing fails every pending and later request with IndexClosedError', async () => {
    const index = startIndex('this thread');
    const pending = [index.add(indexPageOf([entry('a', 'lantern')])), index.query('lantern', 10), index.prepare()];
    index.close();
    for (const request of [...pending, index.query('lantern', 10), index.remove(['a'])]) {
      await expect(request).rejects.toBeInstanceOf(IndexClosedError);
    }
  });
});
