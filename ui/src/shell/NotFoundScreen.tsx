import type { CSSProperties, ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { isNativeHost } from '../platform/hostBridge';
import { useAppStore } from './appStore';
import { useAuthView } from './authView';
import { signedOutHome } from './routeGate';

const MAX_PATH_CHARS = 48;

/** Shortens a long path in the middle so both its start and its end stay readable. */
export function shortenMiddle(text: string, max = MAX_PATH_CHARS): string {
  if (text.length <= max) return text;
  const keep = max - 1;
  const head = Math.ceil(keep / 2);
  return `${text.slice(0, head)}…${text.slice(text.length - (keep - head))}`;
}

const SUGGESTIONS = [
  { label: 'Journal', hint: 'Your daily entries.', to: '/journal' },
  { label: 'Notes', hint: 'Free-form notes workspace.', to: '/notes' },
  { label: 'Settings', hint: 'Account, sync, and security.', to: '/settings' },
];

function FadeIn({ order, children, style }: { order: number; children: ReactNode; style?: CSSProperties }) {
  return (
    <div className="velliq-fade-in" style={{ ...style, animationDelay: `${order * 70}ms` }}>
      {children}
    </div>
  );
}

const buttonBase: CSSProperties = {
  font: 'inherit',
  fontSize: 15,
  fontWeight: 600,
  padding: '10px 18px',
  borderRadius: 10,
  cursor: 'pointer',
};

/** The screen for any address without a route. */
export function NotFoundScreen() {
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const { session } = useAuthView();
  const hasMasterKey = useAppStore((s) => s.hasMasterKey);
  const unlocked = Boolean(session) && hasMasterKey;
  const home = unlocked ? '/journal' : signedOutHome(isNativeHost);

  const goHome = () => navigate(home, { replace: true });
  const goBack = () => {
    // The router numbers its history entries; 0 means this is the first one.
    const index = (window.history.state as { idx?: number } | null)?.idx ?? 0;
    if (index > 0) navigate(-1);
    else goHome();
  };

  return (
    <main
      style={{ minHeight: '100vh', display: 'flex', justifyContent: 'center', alignItems: 'center', padding: 24, boxSizing: 'border-box' }}
    >
      <div style={{ width: '100%', maxWidth: 560, display: 'flex', flexDirection: 'column', gap: 16 }}>
        <FadeIn order={0}>
          <img src="/brand-assets/velliq-icon.svg" alt="Velliq" width={56} height={56} />
        </FadeIn>
        <FadeIn order={1}>
          <span style={{ fontSize: 12, letterSpacing: 1.2, fontWeight: 600, color: 'var(--velliq-accent)' }}>404 · LOST PAGE</span>
        </FadeIn>
        <FadeIn order={2}>
          <h1 style={{ margin: 0, fontSize: 28, fontWeight: 600 }}>We couldn't find that page.</h1>
        </FadeIn>
        <FadeIn order={3}>
          <p style={{ margin: 0, lineHeight: 1.6, color: 'var(--velliq-muted)' }}>
            The link may be broken, the page may have moved, or it may never have existed. Your data is safe and untouched.
          </p>
        </FadeIn>
        <FadeIn
          order={4}
          style={{ border: '1px solid var(--velliq-border)', borderRadius: 12, padding: 12, background: 'var(--velliq-surface)' }}
        >
          <div style={{ fontSize: 11, letterSpacing: 1.2, fontWeight: 600, color: 'var(--velliq-muted)' }}>ATTEMPTED PATH</div>
          <code style={{ display: 'block', marginTop: 6, wordBreak: 'break-all' }}>{shortenMiddle(pathname + search)}</code>
        </FadeIn>
        <FadeIn order={5} style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
          <button
            type="button"
            onClick={goHome}
            style={{ ...buttonBase, border: 0, background: 'var(--velliq-accent)', color: 'var(--velliq-on-accent)' }}
          >
            {unlocked ? 'Open Velliq' : 'Back to home'}
          </button>
          <button
            type="button"
            onClick={goBack}
            style={{ ...buttonBase, border: '1px solid var(--velliq-border)', background: 'transparent' }}
          >
            Go back
          </button>
        </FadeIn>
        {unlocked && (
          <FadeIn order={6}>
            <div style={{ fontSize: 11, letterSpacing: 1.2, fontWeight: 600, color: 'var(--velliq-muted)', marginBottom: 8 }}>
              TRY INSTEAD
            </div>
            <ul style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 6 }}>
              {SUGGESTIONS.map((s) => (
                <li key={s.to}>
                  <button
                    type="button"
                    onClick={() => navigate(s.to)}
                    style={{
                      ...buttonBase,
                      width: '100%',
                      textAlign: 'left',
                      fontWeight: 400,
                      border: '1px solid var(--velliq-border)',
                      background: 'var(--velliq-surface)',
                    }}
                  >
                    <strong style={{ fontWeight: 600 }}>{s.label}</strong>
                    <span style={{ marginLeft: 8, color: 'var(--velliq-muted)' }}>{s.hint}</span>
                  </button>
                </li>
              ))}
            </ul>
          </FadeIn>
        )}
      </div>
    </main>
  );
}
