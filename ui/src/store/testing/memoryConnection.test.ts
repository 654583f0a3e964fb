import { describe, expect, it } from 'vitest';
import { openMemoryConnection } from './memoryConnection';

describe('memory connection', () => {
  it('binds values in both calling forms and returns rows keyed by column', async () => {
    const c = await openMemoryConnection();
    await c.execAsync('CREATE TABLE t (a TEXT, b INTEGER);');
    await c.runAsync('INSERT INTO t VALUES (?, ?)', 'x', 1);
    await c.runAsync('INSERT INTO t VALUES (?, ?)', ['y', null]);
    expect(await c.getAllAsync('SELECT * FROM t ORDER BY a')).toEqual([
      { a: 'x', b: 1 },
      { a: 'y', b: null },
    ]);
    expect(await c.getFirstAsync('SELECT * FROM t WHERE a = ?', 'z')).toBeNull();
  });
});
