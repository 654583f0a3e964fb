import { create } from 'zustand';
import { wipeBytes } from './wipeBytes';

/** Who is signed in and the one in-memory copy of the master key. */
export interface SessionState {
  isAuthenticated: boolean;
  userId: string | null;
  /** The one in-memory copy of the 32-byte master key. */
  masterKey: Uint8Array | null;
  hasMasterKey: boolean;
  /** Sets the signed-in flag and the user id together. */
  setAuth(signedIn: boolean, userId: string | null): void;
  /** Holds a new key (or none); the bytes of a different, previously held key are zeroed first. */
  setMasterKey(key: Uint8Array | null): void;
}

/**
 * Builds a session state. The app uses the single `useSessionState` below;
 * tests build their own.
 */
export function createSessionState() {
  return create<SessionState>()((set, get) => ({
    isAuthenticated: false,
    userId: null,
    masterKey: null,
    hasMasterKey: false,
    setAuth: (signedIn, userId) => set({ isAuthenticated: signedIn, userId }),
    setMasterKey: (key) => {
      const held = get().masterKey;
      // The same array handed in again must survive; any other held key is
      // overwritten before it is dropped so no copy lingers in memory.
      if (held && held !== key) wipeBytes(held);
      set({ masterKey: key, hasMasterKey: key !== null });
    },
  }));
}

/** The page's session and key state; the application store mirrors it. */
export const useSessionState = createSessionState();
