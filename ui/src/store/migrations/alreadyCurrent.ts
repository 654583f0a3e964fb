import type { DbConnection } from '../connection';
import type { MigrationStep } from './migrationStep';
import { dryRunConnection, getMeta, readSchemaFacts, WouldChangeDatabase, type SchemaFacts } from './schemaChecks';

/** What an open must find in place to leave the database untouched. */
export interface CurrentSchema {
  steps: readonly MigrationStep[];
  version: string;
  writeAheadLog: boolean;
}

// "PRAGMA journal_mode = WAL" changes nothing on a file already in WAL mode,
// nor on an in-memory database (no file name), which cannot use WAL at all.
function writeAheadLogInPlace(facts: SchemaFacts): boolean {
  return facts.journalMode === 'wal' || facts.mainFile === '';
}

/**
 * True only when the full ladder would change nothing in this database: one
 * read of the schema facts, then every step run against those facts without
 * sending anything (`dryRunConnection`). Every step's test is answered from
 * the same facts the ladder reads; every statement a step would send must be
 * an "IF NOT EXISTS" of a table or index that already exists; the version
 * stamp must be current; and, where asked for, write-ahead logging must be
 * in place. So a stamped database that lacks an index, a table or a column
 * answers false and gets the full ladder, exactly as before. A failed read is
 * false too: a new file has no `_meta` to read, and the ladder, which creates
 * it, reports any other fault itself.
 */
export async function openChangesNothing(db: DbConnection, current: CurrentSchema): Promise<boolean> {
  let facts: SchemaFacts;
  try {
    facts = await readSchemaFacts(db);
  } catch {
    return false;
  }
  if (current.writeAheadLog && !writeAheadLogInPlace(facts)) return false;
  const dry = dryRunConnection(facts);
  try {
    for (const step of current.steps) await step.run(dry);
  } catch (error) {
    if (error instanceof WouldChangeDatabase) return false;
    throw error;
  }
  return (await getMeta(dry, 'schema_version')) === current.version;
}
