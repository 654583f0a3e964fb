import { Component, type ErrorInfo, type ReactNode } from 'react';

const MAX_SHOWN_MESSAGE = 300;

/** The text shown for a crash: the error's own message when short and non-empty, else a generic line. */
export function crashMessage(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message.length > 0 && message.length < MAX_SHOWN_MESSAGE ? message : 'Something went wrong.';
}

interface State {
  error: unknown;
  crashed: boolean;
}

/**
 * The outermost component: when drawing anything below it throws, the whole
 * tree is replaced by a fixed-colour page (independent of the theme, which
 * may be what broke) whose only way on is reloading.
 */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, crashed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, crashed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[velliq] render crash:', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.crashed) return this.props.children;
    return (
      <div
        role="alert"
        style={{
          position: 'fixed',
          inset: 0,
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          justifyContent: 'center',
          gap: 12,
          padding: 24,
          background: '#ffffff',
          color: '#1f1f1f',
          fontFamily: 'system-ui, -apple-system, sans-serif',
          textAlign: 'center',
        }}
      >
        <h1 style={{ margin: 0, fontSize: 22, fontWeight: 600 }}>Something went wrong</h1>
        <p style={{ margin: 0, maxWidth: 520, fontSize: 15, lineHeight: 1.5, color: '#3a3a3a', wordBreak: 'break-word' }}>
          {crashMessage(this.state.error)}
        </p>
        <button
          type="button"
          aria-label="Reload app"
          onClick={() => window.location.reload()}
          style={{
            marginTop: 8,
            padding: '10px 20px',
            borderRadius: 8,
            border: '1px solid #1f1f1f',
            background: '#1f1f1f',
            color: '#ffffff',
            fontSize: 15,
            cursor: 'pointer',
          }}
        >
          Reload
        </button>
      </div>
    );
  }
}
