import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { useAppState, createAppState, type AppDataState, type AppStateDeps } from '../store/appState';
import { useSessionState, createSessionState, type SessionState } from '../identity/sessionState';

export type { SyncStatus, PreferenceSetters } from '../store/appState';

/** The one process-wide state of the interface layer: the shared data state and the session/key state as one view. */
export type AppState = AppDataState & SessionState;

/** Where the store gets its database from; tests hand in their own. */
export type AppStoreDeps = AppStateDeps;

type Bound<T> = UseBoundStore<StoreApi<T>>;

/**
 * Shows two stores as one: every change of either is copied into the
 * combined view in the same call, so a reader never sees one half updated
 * and the other not. Setters are the parts' own, so writing through the view
 * and writing to a part are the same thing.
 */
export function composeAppStore(data: Bound<AppDataState>, session: Bound<SessionState>): Bound<AppState> {
  const combined = create<AppState>()(() => ({ ...data.getState(), ...session.getState() }));
  const refresh = () => combined.setState({ ...data.getState(), ...session.getState() }, true);
  data.subscribe(refresh);
  session.subscribe(refresh);
  return combined;
}

/**
 * Builds an application store with its own parts. The app uses the single
 * `useAppStore` below; tests build their own with a database of their choosing.
 */
export function createAppStore(deps: AppStoreDeps): Bound<AppState> {
  return composeAppStore(createAppState(deps), createSessionState());
}

/** The application store every screen and service reads. */
export const useAppStore = composeAppStore(useAppState, useSessionState);
