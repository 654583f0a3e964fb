// Seeded multi-device fuzz of the sync engine against the real backend.
// Three devices of one user (own SQLite, own client, own copy of the key, own
// clock skew) create, edit, trash, restore, delete for good and rename tags,
// while their network goes offline, answers get lost after the server applied
// the request, and the server is killed and restarted. After every quiescent
// sync all devices and the server agree, every text ever saved is accounted
// for, and the server holds no plaintext.
//
// VELLIQ_SYNC_FUZZ_SEEDS (comma list, or a count) and VELLIQ_SYNC_FUZZ_STEPS
// choose the run; the defaults are the short set run by the unit suite.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readEntryContent } from '../../../src/store/cipher';
import {
  createEntry,
  getEntryById,
  indexDirtyEntryTags,
  permanentlyDeleteEntry,
  renameTag,
  restoreEntry,
  softDeleteEntry,
  updateEntryContent,
} from '../../../src/store/entries';
import type { EntryRow } from '../../../src/store/entries/entryRow';
import {
  getPendingDeletionIds,
  resolveConflictKeepMine,
  resolveConflictUseRemote,
  resolveConflictWithMerged,
} from '../../../src/store/entries/syncRows';
import { handleRealtimeChange } from '../../../src/sync/deletions';
import { fullSync } from '../../../src/sync/fullSync';
import { applyDecisions, buildHunks } from '../../../src/sync/hunks';
import { ENTRY_COLUMNS } from '../../../src/sync/remoteEntries';
import { makeDevices, on, startBackend, stopServers, type Device, type TestServer } from './syncDevices';

function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function seedsFromEnv(): number[] {
  const raw = process.env.VELLIQ_SYNC_FUZZ_SEEDS ?? '2';
  if (raw.includes(',')) return raw.split(',').map(Number);
  const count = Number(raw);
  return Array.from({ length: count }, (_, i) => 1000 + i);
}
const SEEDS = seedsFromEnv();
const STEPS = Number(process.env.VELLIQ_SYNC_FUZZ_STEPS ?? 40);
const KEY = new Uint8Array(32).map((_, i) => (i * 13 + 5) & 0xff);

let server: TestServer;
beforeAll(async () => {
  server = await startBackend();
});
afterAll(stopServers);

/** Every text any device saved, and whether a later change on a device that had seen it replaced it. */
class TextLedger {
  readonly superseded = new Set<string>();
  readonly saved = new Set<string>();
  readonly entryOf = new Map<string, string>();
  save(previous: string | null, next: string, entryId?: string): void {
    this.saved.add(next);
    if (entryId) this.entryOf.set(next, entryId);
    if (previous !== null && previous !== next) this.superseded.add(previous);
  }
  drop(text: string | null): void {
    if (text !== null) this.superseded.add(text);
  }
  /** A deletion for good ends the entry: every text saved for it so far. */
  dropEntry(entryId: string): void {
    for (const [text, id] of this.entryOf) if (id === entryId) this.superseded.add(text);
  }
  live(): string[] {
    return [...this.saved].filter((t) => !this.superseded.has(t));
  }
}

async function localRows(device: Device): Promise<EntryRow[]> {
  return on(device, () => device.db.getAllAsync<EntryRow>('SELECT * FROM entries ORDER BY id'));
}

const open = (row: { encrypted_blob: string; nonce: string }) => readEntryContent(row, KEY);

async function runSeed(seed: number): Promise<void> {
  const random = mulberry32(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  const devices = await makeDevices(server, 3, KEY);
  devices.forEach((d, i) => {
    d.random = random;
    d.skewMs = [0, 45_000, -30_000][i];
  });
  const ledger = new TextLedger();
  let counter = 0;
  const words = ['alpha', 'beta', 'gamma', 'delta'];
  const newText = (tag: string) => {
    counter += 1;
    return `# note ${seed}-${counter}\nline ${counter} ${pick(words)}\n#${tag}\n`;
  };
  const currentText = async (d: Device, id: string) => {
    const row = await on(d, () => getEntryById(id));
    return row ? open(row) : null;
  };
  const log: string[] = [];

  for (let step = 0; step < STEPS; step++) {
    const d = pick(devices);
    const rows = await localRows(d);
    const action = random();
    const target = rows.length > 0 ? pick(rows) : null;
    if (action < 0.15 || !target) {
      const text = newText(pick(['work', 'home']));
      const id = await on(d, async () => {
        const row = await createEntry(null, 'note', d.key);
        await updateEntryContent(row.id, text, d.key);
        return row.id;
      });
      ledger.save(null, text, id);
      log.push(`${d.name} create`);
    } else if (action < 0.4 && target.sync_status !== 'conflict') {
      const before = open(target);
      const text = `${before}edit ${++counter}\n`;
      await on(d, () => updateEntryContent(target.id, text, d.key));
      ledger.save(before, text, target.id);
      log.push(`${d.name} edit ${target.id}`);
    } else if (action < 0.48) {
      await on(d, () => (target.deleted_at ? restoreEntry(target.id) : softDeleteEntry(target.id)));
      log.push(`${d.name} trash/restore ${target.id}`);
    } else if (action < 0.52) {
      ledger.dropEntry(target.id);
      await on(d, () => permanentlyDeleteEntry(target.id));
      log.push(`${d.name} delete ${target.id}`);
    } else if (action < 0.56) {
      const before = new Map((await localRows(d)).map((r) => [r.id, open(r)]));
      const [from, to] = random() < 0.5 ? ['work', 'office'] : ['office', 'work'];
      await on(d, async () => {
        await indexDirtyEntryTags(d.key);
        await renameTag(from, to, d.key);
      });
      for (const row of await localRows(d)) {
        const text = open(row);
        if (before.get(row.id) !== text) ledger.save(before.get(row.id) ?? null, text, row.id);
      }
      log.push(`${d.name} rename ${from}→${to}`);
    } else if (action < 0.62 && target.sync_status === 'conflict') {
      await resolveOne(d, target, ledger, random);
      log.push(`${d.name} resolve ${target.id}`);
    } else if (action < 0.66) {
      d.network = d.network === 'online' ? 'offline' : 'online';
      // Realtime notices missed while offline are not replayed: coming back
      // counts as a new session, whose first sync compares the id sets.
      if (d.network === 'online') d.memory.reconciledUser = null;
      log.push(`${d.name} ${d.network}`);
    } else if (action < 0.7) {
      d.dropChance = d.dropChance > 0 ? 0 : 0.3;
      log.push(`${d.name} drops ${d.dropChance}`);
    } else if (action < 0.72) {
      await server.restart();
      log.push('server restart');
    } else {
      await syncAndNotify(d, devices);
      log.push(`${d.name} sync`);
    }
  }

  // Quiescence: everyone online, answers delivered, conflicts resolved, then
  // rounds of syncs until nothing changes.
  for (const d of devices) {
    if (d.network === 'offline') d.memory.reconciledUser = null;
    d.network = 'online';
    d.dropChance = 0;
  }
  for (let round = 0; round < 8; round++) {
    for (const d of devices) await syncAndNotify(d, devices, true);
    let resolved = false;
    for (const d of devices) {
      for (const row of await localRows(d)) {
        if (row.sync_status === 'conflict') {
          await resolveOne(d, row, ledger, random);
          resolved = true;
        }
      }
    }
    if (!resolved && round >= 2) break;
  }
  for (const d of devices) await syncAndNotify(d, devices, true);
  await checkInvariant(devices, ledger, log);
}

/**
 * One sync run of a device; the rows its deletion flush removed reach the
 * devices that are online as realtime DELETE notices (offline ones miss them).
 */
async function syncAndNotify(d: Device, devices: Device[], mustSucceed = false): Promise<void> {
  const queued = await on(d, getPendingDeletionIds);
  const run = on(d, fullSync);
  if (mustSucceed) await run;
  else await run.catch(() => undefined);
  const left = new Set(await on(d, getPendingDeletionIds));
  for (const id of queued.filter((q) => !left.has(q))) {
    // A deletion given up because the row moved on leaves the queue without
    // deleting anything: the server sends a notice only for a row really gone.
    if (await existsRemotely(d, id)) continue;
    for (const other of devices) {
      if (other !== d && other.network === 'online') await on(other, () => handleRealtimeChange({ eventType: 'DELETE', old: { id } }));
    }
  }
}

/** Whether the server still holds the row, asked past the device's simulated network faults. */
async function existsRemotely(d: Device, id: string): Promise<boolean> {
  const { network, dropChance } = d;
  d.network = 'online';
  d.dropChance = 0;
  try {
    const { data, error } = await d.client.from('encrypted_entries').select('id').eq('id', id).maybeSingle();
    if (error) throw new Error(error.message);
    return data !== null;
  } finally {
    d.network = network;
    d.dropChance = dropChance;
  }
}

async function resolveOne(d: Device, row: EntryRow, ledger: TextLedger, random: () => number): Promise<void> {
  const mine = open(row);
  const theirs = row.conflict_remote_blob ? open({ encrypted_blob: row.conflict_remote_blob, nonce: row.conflict_remote_nonce! }) : '';
  const choice = random();
  if (choice < 0.33) {
    await on(d, () => resolveConflictKeepMine(row.id));
    ledger.drop(theirs);
  } else if (choice < 0.66) {
    await on(d, () => resolveConflictUseRemote(row.id));
    ledger.drop(mine);
  } else {
    const model = buildHunks(mine, theirs);
    const both = Object.fromEntries(model.hunks.filter((h) => h.kind === 'conflict').map((h) => [h.id, 'both' as const]));
    const merged = applyDecisions(model, both);
    await on(d, () => resolveConflictWithMerged(row.id, merged, d.key));
    ledger.save(mine, merged, row.id);
    ledger.drop(theirs);
  }
}

async function checkInvariant(devices: Device[], ledger: TextLedger, log: string[]): Promise<void> {
  const context = () => `steps:\n${log.join('\n')}`;
  const views = await Promise.all(
    devices.map(async (d) =>
      (await localRows(d)).map((r) => ({
        id: r.id,
        text: open(r),
        status: r.sync_status,
        deleted: r.deleted_at,
        pinned: r.pinned_at,
        updated: r.updated_at,
      })),
    ),
  );
  for (const view of views.slice(1)) expect(view, context()).toEqual(views[0]);
  for (const row of views[0]) expect(row.status, context()).toBe('synced');

  const { data, error } = await devices[0].client.from('encrypted_entries').select(ENTRY_COLUMNS).order('id');
  expect(error).toBeNull();
  const remote = (data ?? []) as unknown as {
    id: string;
    encrypted_blob: string;
    nonce: string;
    updated_at: string;
    deleted_at: string | null;
  }[];
  expect(
    remote.map((r) => ({ id: r.id, text: open(r), updated: r.updated_at, deleted: r.deleted_at })),
    context(),
  ).toEqual(views[0].map((r) => ({ id: r.id, text: r.text, updated: r.updated, deleted: r.deleted })));

  const present = new Set(views[0].map((r) => r.text));
  for (const text of ledger.live()) expect(present.has(text), `lost text ${JSON.stringify(text)}\n${context()}`).toBe(true);

  const serverWire = JSON.stringify(remote);
  for (const text of ledger.saved) {
    const title = text.split('\n')[0];
    expect(serverWire.includes(title), 'plaintext on the server').toBe(false);
  }
}

describe('multi-device sync fuzz', () => {
  it.each(SEEDS)(
    'seed %i keeps every device, the server and every saved text in agreement',
    async (seed) => {
      try {
        await runSeed(seed);
      } catch (error) {
        console.error(`sync fuzz failed with seed ${seed} (rerun: VELLIQ_SYNC_FUZZ_SEEDS=${seed},${seed})`);
        throw error;
      }
    },
    600_000,
  );
});
