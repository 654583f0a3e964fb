// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { ErrorBoundary } from './ErrorBoundary';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Thrower({ error }: { error: unknown }): never {
  throw error;
}

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('error boundary', () => {
  it.each([
    ['a short message is shown', new Error('Cannot read the entry list'), 'Cannot read the entry list'],
    ['a 400-character message is replaced', new Error('x'.repeat(400)), 'Something went wrong.'],
    ['a 299-character message is shown', new Error('y'.repeat(299)), 'y'.repeat(299)],
    ['an empty message is replaced', new Error(''), 'Something went wrong.'],
    ['a thrown non-error is replaced', { code: 7 }, 'Something went wrong.'],
  ])('%s', (_name, error, shown) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const container = document.body.appendChild(document.createElement('div'));
    root = createRoot(container);
    act(() =>
      root!.render(
        <ErrorBoundary>
          <div>
            <Thrower error={error} />
          </div>
        </ErrorBoundary>,
      ),
    );

    expect(container.querySelector('h1')?.textContent).toBe('Something went wrong');
    expect(container.querySelector('p')?.textContent).toBe(shown);
    expect(container.querySelector('button')?.getAttribute('aria-label')).toBe('Reload app');
    expect(container.querySelector('button')?.textContent).toBe('Reload');
    expect(logged.mock.calls.some(([first, err]) => first === '[velliq] render crash:' && err === error)).toBe(true);
  });
});
