import { createContext, useContext } from 'react';

/** What the root reads from the session service. */
export interface AuthView {
  /** The signed-in session, or null. */
  session: unknown;
  /** True until the stored session and the master key have been restored. */
  loading: boolean;
}

/** A hook answering the current session view; called once per render of the root. */
export type UseAuthView = () => AuthView;

const SIGNED_OUT: AuthView = { session: null, loading: false };

/** The view of a program with no session service: nobody is signed in. */
export const useSignedOutView: UseAuthView = () => SIGNED_OUT;

/**
 * Which session service the root reads. The program supplies its one
 * service at start-up; the hook it holds must never change while mounted.
 */
export const AuthSourceContext = createContext<UseAuthView>(useSignedOutView);

/** The session view from the service the program supplied. */
export function useAuthView(): AuthView {
  const useSource = useContext(AuthSourceContext);
  return useSource();
}
