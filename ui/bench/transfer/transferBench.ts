// Export of a journal of 10,000 entries and import of a 5,000-file Markdown
// archive, in Node on the browser's SQLite build in memory (the engines and
// the transfer code, without a worker or the desktop bridge around them).
import { decrypt, encrypt, loadCipher } from '../../src/store/cipher';
import { migrateDatabase } from '../../src/store/migrations';
import { useRepositoryConnection } from '../../src/store/entries';
import { openMemoryConnection } from '../../src/store/testing/memoryConnection';
import { buildExportZip } from '../../src/transfer/exportArchive';
import { prepareImport } from '../../src/transfer/prepareImport';
import { runImport } from '../../src/transfer/runImport';
import { writeZipBytes } from '../../src/transfer/zipWriter';
import { unzipSync, zipSync } from 'fflate';

export interface TransferFigures {
  exportEntries: number;
  exportMs: number;
  exportArchiveBytes: number;
  exportPeakRssMiB: number;
  /** Same run, same texts: opening every sealed text alone, and packing the members with fflate as before. */
  referenceDecryptAllMs: number;
  referenceFflateZipMs: number;
  importFiles: number;
  importArchiveBytes: number;
  importPrepareMs: number;
  importWriteMs: number;
  importTotalMs: number;
  importPeakRssMiB: number;
}

const KEY = new Uint8Array(32).fill(9);
const PARAGRAPH =
  'Walked along the river before work and thought about the plan for the week. The meeting moved to Thursday, so the draft needs another pass tonight. ';

/** Samples the resident set every 20 ms while `work` runs; resolves with its result, time and peak. */
async function measured<T>(work: () => Promise<T>): Promise<{ value: T; ms: number; peakMiB: number }> {
  let peak = process.memoryUsage().rss;
  const timer = setInterval(() => (peak = Math.max(peak, process.memoryUsage().rss)), 20);
  const start = performance.now();
  try {
    const value = await work();
    peak = Math.max(peak, process.memoryUsage().rss);
    return { value, ms: performance.now() - start, peakMiB: peak / 2 ** 20 };
  } finally {
    clearInterval(timer);
  }
}

export async function runTransferBench(exportCount: number, importCount: number): Promise<TransferFigures> {
  await loadCipher();
  const source = await openMemoryConnection();
  await migrateDatabase(source);
  useRepositoryConnection(source);
  await source.execAsync('BEGIN');
  for (let i = 0; i < exportCount; i++) {
    const id = crypto.randomUUID();
    const sealed = encrypt(`# Day ${i}\n\n${PARAGRAPH.repeat(3)}#journal/daily #walks\n`, KEY);
    const date = new Date(Date.UTC(2020, 0, 1) + i * 86_400_000).toISOString();
    await source.runAsync(
      'INSERT INTO entries (id, date, entry_type, encrypted_blob, nonce, created_at, updated_at, sync_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      [id, date, 'journal', sealed.ciphertext, sealed.nonce, date, date, 'synced'],
    );
    await source.runAsync('INSERT INTO entry_tags (entry_id, tag) VALUES (?, ?), (?, ?)', [id, 'journal/daily', id, 'walks']);
  }
  await source.execAsync('COMMIT');
  const exported = await measured(() => buildExportZip(KEY));
  const sealedRows = await source.getAllAsync<{ encrypted_blob: string; nonce: string }>('SELECT encrypted_blob, nonce FROM entries');
  const decryptStart = performance.now();
  for (const row of sealedRows) decrypt({ ciphertext: row.encrypted_blob, nonce: row.nonce }, KEY);
  const referenceDecryptAllMs = performance.now() - decryptStart;
  const unpacked = unzipSync(exported.value.bytes);
  const zipStart = performance.now();
  zipSync(Object.fromEntries(Object.entries(unpacked).map(([name, data]) => [name, [data, { level: 6 }]])));
  const referenceFflateZipMs = performance.now() - zipStart;
  useRepositoryConnection(null);
  source.close();

  const encoder = new TextEncoder();
  const files = new Map<string, Uint8Array>();
  for (let i = 0; i < importCount; i++) {
    files.set(
      `Vault/Folder ${i % 50}/Note ${i}.md`,
      encoder.encode(`---\ntags: [imported, batch-${i % 7}]\n---\n## Note ${i}\n\n${PARAGRAPH.repeat(2)}`),
    );
  }
  const archive = writeZipBytes(files);
  files.clear();
  const target = await openMemoryConnection();
  await migrateDatabase(target);
  useRepositoryConnection(target);
  let prepareMs = 0;
  const imported = await measured(async () => {
    const start = performance.now();
    const prepared = await prepareImport({ bytes: archive });
    prepareMs = performance.now() - start;
    return runImport(prepared, { masterKey: KEY, dailyChoice: 'journal' });
  });
  if (imported.value.imported !== importCount) throw new Error(`imported ${imported.value.imported} of ${importCount}`);
  useRepositoryConnection(null);
  target.close();

  return {
    exportEntries: exported.value.manifest.count,
    exportMs: Math.round(exported.ms),
    exportArchiveBytes: exported.value.bytes.length,
    exportPeakRssMiB: Math.round(exported.peakMiB),
    referenceDecryptAllMs: Math.round(referenceDecryptAllMs),
    referenceFflateZipMs: Math.round(referenceFflateZipMs),
    importFiles: importCount,
    importArchiveBytes: archive.length,
    importPrepareMs: Math.round(prepareMs),
    importWriteMs: Math.round(imported.ms - prepareMs),
    importTotalMs: Math.round(imported.ms),
    importPeakRssMiB: Math.round(imported.peakMiB),
  };
}
