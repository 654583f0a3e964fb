/** The screens of the sign-in group; the group's name never appears in the address. */
export const AUTH_SCREENS = ['welcome', 'login', 'confirmed', 'masterkey', 'recovery'] as const;

/** First path segments the gate never moves away from (public pages). */
const PUBLIC_SECTIONS = new Set(['legal', 'download']);

/** What the gate decides from. */
export interface GateState {
  /** True until the stored session and the key have been restored. */
  loading: boolean;
  hasSession: boolean;
  hasMasterKey: boolean;
  /** The address path, e.g. "/journal". */
  pathname: string;
  nativeHost: boolean;
}

/** The non-empty segments of an address path. */
export function pathSegments(pathname: string): string[] {
  return pathname.split('/').filter((s) => s.length > 0);
}

/** Where a signed-out user belongs: the welcome screen in the desktop program, the landing page in a browser. */
export function signedOutHome(nativeHost: boolean): string {
  return nativeHost ? '/welcome' : '/';
}

/**
 * The path the user must be sent to (always by replacing the current history
 * entry), or null to stay. Never decides while the restore is still loading,
 * and never moves the user off the index, the legal pages or the download page.
 */
export function routeGateRedirect(state: GateState): string | null {
  if (state.loading) return null;
  const [first] = pathSegments(state.pathname);
  if (first === undefined || PUBLIC_SECTIONS.has(first)) return null;
  const inAuth = (AUTH_SCREENS as readonly string[]).includes(first);

  let target: string | null;
  if (!state.hasSession) {
    target = inAuth ? null : signedOutHome(state.nativeHost);
  } else if (state.hasMasterKey) {
    // The recovery phrase screen stays so it can be finished after the key is first created.
    target = inAuth && first !== 'recovery' ? '/journal' : null;
  } else {
    target = first === 'masterkey' ? null : '/masterkey';
  }
  return target === state.pathname ? null : target;
}
