// Which account the local database belongs to. A session the backend ends
// leaves the database in place for that account; only a sign-in by another
// account wipes it first.
import { asyncStorage } from '../platform/asyncStorage';

const OWNER_KEY = '@velliq/deviceOwner';

/** The id of the account whose data this device holds, or null. */
export async function deviceOwner(): Promise<string | null> {
  try {
    return await asyncStorage.getItem(OWNER_KEY);
  } catch (error) {
    console.error('[auth] reading the device owner failed', error);
    return null;
  }
}

/** Records the signed-in account as the owner of the local data. */
export async function rememberDeviceOwner(userId: string): Promise<void> {
  await asyncStorage.setItem(OWNER_KEY, userId);
}

/** Forgets the owner (after a sign-out wiped the device). */
export async function forgetDeviceOwner(): Promise<void> {
  await asyncStorage.removeItem(OWNER_KEY);
}
