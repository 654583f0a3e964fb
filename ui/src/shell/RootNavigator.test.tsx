// @vitest-environment jsdom
import { act, useSyncExternalStore } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { AuthSourceContext, type AuthView } from './authView';
import { RootNavigator } from './RootNavigator';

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
});

function mount(storedKey: Promise<boolean> | null, auth: ReturnType<typeof drivenAuth>): HTMLElement {
  const host = document.createElement('div');
  root = createRoot(host);
  act(() =>
    root!.render(
      <AuthSourceContext.Provider value={auth.useView}>
        <MemoryRouter initialEntries={['/welcome']}>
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
