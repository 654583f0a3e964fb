// @vitest-environment jsdom
import { act, useSyncExternalStore } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthSourceContext, type AuthView } from './authView';
import { RootNavigator } from './RootNavigator';
import { useSessionState } from '../identity/sessionState';
import { useAppState } from '../store/appState';

// The workspace's code load, watched: the real one would bring in the whole workspace.
// Each ask records the address the router showed when it was made.
const workspaceLoads = vi.hoisted(() => ({ asked: [] as string[], address: '' }));
vi.mock('./workspaceCode', () => ({
  loadedWorkspaceCode: () => null,
  loadWorkspaceCode: () => {
    workspaceLoads.asked.push(workspaceLoads.address);
    return new Promise(() => {});
  },
  startLoadingWorkspaceCode: () => void workspaceLoads.asked.push(workspaceLoads.address),
}));

/** Drawn before the navigator in every pass that sees a new address: keeps the address the router shows. */
function AddressProbe() {
  workspaceLoads.address = useLocation().pathname;
  return null;
}

// Unlocked tests must not open a real database (no worker here).
const realInitDb = useAppState.getState().initDb;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A session service the test drives: a view and a way to change it. */
function drivenAuth(initial: AuthView) {
  let view = initial;
  const listeners = new Set<() => void>();
  return {
    useView: () =>
      useSyncExternalStore(
        (listener) => {
          listeners.add(listener);
          return () => listeners.delete(listener);
        },
        () => view,
      ),
    set(next: AuthView) {
      view = next;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  workspaceLoads.asked = [];
  useSessionState.getState().setMasterKey(null);
  useAppState.setState({ initDb: realInitDb });
});

function mount(storedKey: Promise<boolean> | null, auth: ReturnType<typeof drivenAuth>, address = '/welcome'): HTMLElement {
  const host = document.createElement('div');
  root = createRoot(host);
  act(() =>
    root!.render(
      <AuthSourceContext.Provider value={auth.useView}>
        <MemoryRouter initialEntries={[address]}>
          <AddressProbe />
          <RootNavigator storedKey={storedKey} />
        </MemoryRouter>
      </AuthSourceContext.Provider>,
    ),
  );
  return host;
}

/** Lets the screen's code load and React draw it. */
async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => await new Promise((resolve) => setTimeout(resolve, 5)));
}

const welcomeDrawn = (host: HTMLElement) => host.textContent?.includes('Create account') ?? false;

describe('the sign-in screens while the session is being restored', () => {
  it.each([
    ['a browser (no keychain)', null, true],
    ['a desktop start without a stored key', Promise.resolve(false), true],
    ['a desktop start with a stored key', Promise.resolve(true), false],
    ['a desktop start whose keychain has not answered yet', new Promise<boolean>(() => {}), false],
  ])('%s: the welcome screen drawn is %s', async (_name, storedKey, drawn) => {
    const host = mount(storedKey, drivenAuth({ session: null, loading: true }));
    await settle();
    expect(welcomeDrawn(host)).toBe(drawn);
  });

  it('a start with a stored key whose session did not come back draws the welcome screen once the restore ends', async () => {
    const auth = drivenAuth({ session: null, loading: true });
    const host = mount(Promise.resolve(true), auth);
    await settle();
    expect(welcomeDrawn(host)).toBe(false);
    auth.set({ session: null, loading: false });
    await settle();
    expect(welcomeDrawn(host)).toBe(true);
  });
});

describe("the workspace's code", () => {
  beforeEach(() => useAppState.setState({ initDb: async () => {} }));
  const session = { user: { id: 'u1', email: 'a@example.com' } } as unknown as AuthView['session'];

  it.each([
    ['unlocked, at a sign-in address the gate moves on to the journal', '/welcome', true, true],
    ['unlocked, at a workspace address', '/notes', true, true],
    ['unlocked, on a public page', '/legal/privacy', true, false],
    ['signed in without the key (the gate goes to the key screen)', '/welcome', false, false],
  ])('%s: loaded is %s', async (_name, address, withKey, loaded) => {
    if (withKey) useSessionState.getState().setMasterKey(new Uint8Array(32));
    mount(null, drivenAuth({ session, loading: false }), address);
    await settle();
    expect(workspaceLoads.asked.length > 0).toBe(loaded);
  });

  it('starts loading in the render that ends the restore, before the gate has moved on from the sign-in address', async () => {
    useSessionState.getState().setMasterKey(new Uint8Array(32));
    const auth = drivenAuth({ session: null, loading: true });
    mount(Promise.resolve(true), auth);
    await settle();
    expect(workspaceLoads.asked).toEqual([]);
    auth.set({ session, loading: false });
    await settle();
    // The workspace route asks again once drawn at /journal; the first ask came before the move.
    expect(workspaceLoads.asked[0]).toBe('/welcome');
  });
});
