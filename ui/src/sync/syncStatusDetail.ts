import { create } from 'zustand';

/** Why the last run failed, when it was not the network: shown with the "Sync error" status. */
export const useSyncErrorDetail = create<{ message: string | null }>(() => ({ message: null }));
