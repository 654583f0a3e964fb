import type { MigrationStep } from './migrationStep';
import { addColumnIfMissing } from './schemaChecks';

/** The note icon column. */
export const icons: MigrationStep = {
  name: 'add icons',
  async run(db) {
    await addColumnIfMissing(db, 'icon');
  },
};
