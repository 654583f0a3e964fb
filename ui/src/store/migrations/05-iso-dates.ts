import type { MigrationStep } from './migrationStep';
import { getMeta, setMeta } from './schemaChecks';

/** A bare YYYY-MM-DD date becomes midnight UTC of that day, once ("dates_iso_v4"). */
export const isoDates: MigrationStep = {
  name: 'turn bare dates into ISO timestamps',
  async run(db) {
    if ((await getMeta(db, 'dates_iso_v4')) === '1') return;
    await db.runAsync(
      "UPDATE entries SET date = date || 'T00:00:00.000Z' WHERE date IS NOT NULL AND length(date) = 10 AND instr(date, 'T') = 0",
    );
    await setMeta(db, 'dates_iso_v4', '1');
  },
};
