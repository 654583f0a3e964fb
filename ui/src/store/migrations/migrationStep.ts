import type { DbConnection } from '../connection';

/**
 * One rung of the migration ladder. `run` tests the schema before it changes
 * anything, so a database that is already past this rung passes unchanged;
 * the ladder runs it inside its transaction. Scripts keep one statement per
 * line-ending ";" so the desktop bridge can split them.
 */
export interface MigrationStep {
  /** What the step does, for logs and tests. */
  readonly name: string;
  run(db: DbConnection): Promise<void>;
}
