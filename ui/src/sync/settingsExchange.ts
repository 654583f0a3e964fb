// The exchange of synced settings and the custom tag order: dirty rows are
// upserted one by one, remote rows later than the table's watermark are
// pulled page by page and adopted when strictly newer than the local row.
import { ENTRIES_WATERMARK } from './pullEntries';
import {
  applyRemoteSettings,
  applyRemoteTagOrder,
  getDirtySettings,
  getDirtyTagOrder,
  getSyncMark,
  markSettingSynced,
  markTagOrderSynced,
  setSyncMark,
} from '../store/settings/settingsSync';
import { readKeysetPages } from './keysetPages';
import { signedInClient } from './syncContext';

/** Watermark keys of the two pulls. */
export const SETTINGS_WATERMARK = 'app_settings_pulled_at';
export const TAG_ORDER_WATERMARK = 'tag_order_pulled_at';

// Local bookkeeping values that never leave the device, whatever their mark.
const LOCAL_ONLY_KEYS = new Set([ENTRIES_WATERMARK, SETTINGS_WATERMARK, TAG_ORDER_WATERMARK]);

/** Sends every dirty setting; returns how many were sent. A refused one stays dirty. */
export async function pushDirtySettings(): Promise<number> {
  const target = await signedInClient();
  if (!target) return 0;
  let sent = 0;
  for (const row of await getDirtySettings()) {
    if (LOCAL_ONLY_KEYS.has(row.key)) {
      await markSettingSynced(row.key, row.updated_at);
      continue;
    }
    const { error } = await target.client
      .from('app_settings')
      .upsert({ user_id: target.userId, key: row.key, value: row.value, updated_at: row.updated_at }, { onConflict: 'user_id,key' });
    if (error) {
      console.error('app_settings push error', row.key, error.message);
      continue;
    }
    await markSettingSynced(row.key, row.updated_at);
    sent += 1;
  }
  return sent;
}

/** Rows asked for per request; a server may answer with fewer. */
export const SETTINGS_PAGE_SIZE = 1000;

async function pullTable<T extends { updated_at: string }>(
  table: 'app_settings' | 'tag_order',
  order: readonly string[],
  watermarkKey: string,
  errorPrefix: string,
  apply: (rows: T[]) => Promise<number>,
): Promise<number> {
  const target = await signedInClient();
  if (!target) return 0;
  const oldMark = await getSyncMark(watermarkKey);
  let latest = oldMark ?? ''; // the largest stamp received
  let below = latest; // the largest stamp whose rows have all been received
  let received = 0;
  // Paged like the entries, so a server that caps its answers loses no row.
  const error = await readKeysetPages<T>(target.client, table, target.userId, order, oldMark, SETTINGS_PAGE_SIZE, async (rows) => {
    await apply(rows);
    received += rows.length;
    for (const row of rows) {
      if (row.updated_at > latest) {
        below = latest;
        latest = row.updated_at;
      }
    }
  });
  if (error) console.error(errorPrefix, error.message);
  // After a failed request, rows sharing the last stamp may still be missing:
  // the watermark then stays below that stamp so the next pull asks again.
  const mark = error ? below : latest;
  if (mark && mark !== (oldMark ?? '')) await setSyncMark(watermarkKey, mark);
  return received;
}

/** Pulls remote settings later than the watermark; returns how many rows came. */
export function pullRemoteSettings(): Promise<number> {
  return pullTable<{ key: string; value: string; updated_at: string }>(
    'app_settings',
    ['updated_at', 'key'],
    SETTINGS_WATERMARK,
    'app_settings pull error:',
    (rows) => applyRemoteSettings(rows.filter((r) => !LOCAL_ONLY_KEYS.has(r.key))),
  );
}

/** Sends every dirty tag-order row; returns how many were sent. A refused one stays dirty. */
export async function pushDirtyTagOrder(): Promise<number> {
  const target = await signedInClient();
  if (!target) return 0;
  let sent = 0;
  for (const row of await getDirtyTagOrder()) {
    const { error } = await target.client
      .from('tag_order')
      .upsert(
        { user_id: target.userId, parent_path: row.parent_path, name: row.name, position: row.position, updated_at: row.updated_at },
        { onConflict: 'user_id,parent_path,name' },
      );
    if (error) {
      console.error('tag_order push error', row.parent_path, row.name, error.message);
      continue;
    }
    await markTagOrderSynced(row.parent_path, row.name, row.updated_at);
    sent += 1;
  }
  return sent;
}

/** Pulls remote tag-order rows later than the watermark; returns how many rows came. */
export function pullRemoteTagOrder(): Promise<number> {
  return pullTable<{ parent_path: string; name: string; position: number; updated_at: string }>(
    'tag_order',
    ['updated_at', 'parent_path', 'name'],
    TAG_ORDER_WATERMARK,
    'tag_order pull error:',
    applyRemoteTagOrder,
  );
}
