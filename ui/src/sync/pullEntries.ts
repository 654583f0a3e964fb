// Pull: every remote row changed since the watermark, page by page in
// (`updated_at`, `id`) order until the server has nothing more, so a server
// that caps its answers never makes a row be skipped. The watermark only moves
// past rows that applied: it stops before the first row that failed, so that
// row is fetched again by the next pull.
import { hasPendingForEntry, notifyRemoteApplied } from '../store/entries/entryObservers';
import { raiseClockFloor } from '../store/entries/entryRow';
import { applyRemoteEntries, type ApplyOutcome } from '../store/entries/syncRows';
import { getSyncMark, setSyncMark } from '../store/settings/settingsSync';
import { wasRecentlyPushed } from './recentPushes';
import { walkPullPages } from './remoteEntries';
import { currentMasterKey, signedInClient } from './syncContext';

/** The `app_settings` key of the entries watermark. */
export const ENTRIES_WATERMARK = 'entries_pulled_at';

/** Rows asked for per request; a server may answer with fewer. */
export const PULL_PAGE_SIZE = 1000;

/** What one pull did. */
export interface PullResult {
  pulled: number;
  outcomes: ApplyOutcome[];
}

/**
 * Pulls and applies remote changes; returns the number of rows that changed
 * something here and the outcomes of the rows applied, in order. Throws when a
 * request fails (rows applied before stay applied, and the watermark keeps
 * what they earned).
 */
export async function pullRemoteEntries(): Promise<PullResult> {
  const target = await signedInClient();
  if (!target) return { pulled: 0, outcomes: [] };
  const oldMark = await getSyncMark(ENTRIES_WATERMARK);
  let mark = oldMark ?? '';
  let blocked = false; // set at the first row that failed: the mark stays below it
  let below = mark; // the largest stamp received before the current one
  const outcomes: ApplyOutcome[] = [];
  let pulled = 0;
  const persist = async () => {
    if (mark !== '') raiseClockFloor(mark);
    if (mark === '' || mark === oldMark) return;
    try {
      await setSyncMark(ENTRIES_WATERMARK, mark);
    } catch (error) {
      console.error('Failed to persist entries watermark:', error);
    }
  };
  try {
    const error = await walkPullPages(target.client, target.userId, oldMark, PULL_PAGE_SIZE, async (rows) => {
      const fresh = rows.filter((r) => !wasRecentlyPushed(r.id, r.updated_at));
      const results = await applyRemoteEntries(fresh, currentMasterKey());
      const failed = new Set<string>();
      for (const result of results) {
        const outcome = result.outcome;
        if (!outcome) {
          console.error('Sync pull error for entry', result.id, result.error);
          failed.add(result.id);
          continue;
        }
        outcomes.push(outcome);
        if (outcome.kind === 'noop') continue;
        pulled += 1;
        if ((outcome.kind === 'applied' || outcome.kind === 'inserted') && !hasPendingForEntry(outcome.entry.id)) {
          notifyRemoteApplied(outcome.entry.id, outcome.entry);
        }
      }
      for (const row of rows) {
        if (blocked) break;
        if (row.updated_at > mark) {
          below = mark;
          mark = row.updated_at;
        }
        if (failed.has(row.id)) {
          // Keep the mark strictly below this row's stamp (rows sharing it
          // come again too), so the next pull asks for it again.
          mark = below;
          blocked = true;
        }
      }
    });
    if (error) {
      console.error('Sync pull error:', error.message);
      // Rows sharing the last stamp received may not all have come: the mark
      // stays below that stamp so the next pull asks for them again.
      if (!blocked) mark = below;
      throw new Error(error.message);
    }
  } finally {
    await persist();
  }
  return { pulled, outcomes };
}
