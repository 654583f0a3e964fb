import type { MigrationStep } from './migrationStep';
import { addColumnIfMissing } from './schemaChecks';

/** The pin column (also the pin rank). */
export const pins: MigrationStep = {
  name: 'add pins',
  async run(db) {
    await addColumnIfMissing(db, 'pinned_at');
  },
};
