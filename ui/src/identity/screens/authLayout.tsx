import type { CSSProperties, ReactNode } from 'react';

/** Shared look of the sign-in group: a centred column on the brand background. */
export const colors = {
  ink: 'var(--velliq-ink, #2a1f14)',
  secondary: 'var(--velliq-muted, #9b8a75)',
  accent: 'var(--velliq-accent, #d97742)',
  onAccent: 'var(--velliq-on-accent, #ffffff)',
  surface: 'var(--velliq-surface, #fffbf1)',
  border: 'var(--velliq-border, #e7d9c0)',
  destructive: 'var(--velliq-destructive, #ce5e4d)',
};

export const styles = {
  field: {
    width: '100%',
    boxSizing: 'border-box',
    padding: '12px 14px',
    borderRadius: 12,
    border: `1px solid ${colors.border}`,
    background: colors.surface,
    color: colors.ink,
    fontSize: 16,
    fontFamily: 'inherit',
  } satisfies CSSProperties,
  label: { display: 'block', fontSize: 14, fontWeight: 500, margin: '16px 0 6px' } satisfies CSSProperties,
  primaryButton: {
    width: '100%',
    marginTop: 16,
    padding: '12px 16px',
    border: 'none',
    borderRadius: 12,
    background: colors.accent,
    color: colors.onAccent,
    fontSize: 16,
    fontWeight: 600,
    fontFamily: 'inherit',
    cursor: 'pointer',
  } satisfies CSSProperties,
  secondaryButton: {
    width: '100%',
    marginTop: 12,
    padding: '12px 16px',
    borderRadius: 12,
    border: `1px solid ${colors.border}`,
    background: 'transparent',
    color: colors.ink,
    fontSize: 16,
    fontWeight: 500,
    fontFamily: 'inherit',
    cursor: 'pointer',
  } satisfies CSSProperties,
  link: {
    background: 'none',
    border: 'none',
    padding: 0,
    color: colors.accent,
    fontSize: 14,
    fontFamily: 'inherit',
    cursor: 'pointer',
  } satisfies CSSProperties,
  error: { color: colors.destructive, fontSize: 14, margin: '10px 0 0' } satisfies CSSProperties,
  info: { color: colors.secondary, fontSize: 14, margin: '10px 0 0' } satisfies CSSProperties,
  footer: { color: colors.secondary, fontSize: 13, textAlign: 'center', marginTop: 32 } satisfies CSSProperties,
};

/** The product icon and, unless left out, the word mark under it. */
export function BrandMark({ wordMark = true, size = 64, style }: { wordMark?: boolean; size?: number; style?: CSSProperties }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 12, ...style }}>
      <img src="/brand-assets/velliq-icon.svg" width={size} height={size} alt="" />
      {wordMark && <div style={{ fontSize: 28, fontWeight: 600, letterSpacing: 0.5, color: colors.ink }}>Velliq</div>}
    </div>
  );
}

/** A centred column at most `maxWidth` wide. */
export function AuthColumn({ screen, maxWidth = 400, children }: { screen: string; maxWidth?: number; children: ReactNode }) {
  return (
    <main
      data-screen={screen}
      style={{
        minHeight: '100vh',
        display: 'flex',
        justifyContent: 'center',
        alignItems: 'center',
        padding: 24,
        boxSizing: 'border-box',
        color: colors.ink,
      }}
    >
      <div style={{ width: '100%', maxWidth }}>{children}</div>
    </main>
  );
}

/** The small round spinner shown in busy buttons and while loading. */
export function Spinner({ label = 'Loading' }: { label?: string }) {
  return (
    <span
      role="progressbar"
      aria-label={label}
      className="velliq-spinner"
      style={{
        display: 'inline-block',
        width: 18,
        height: 18,
        borderRadius: '50%',
        border: '2px solid currentColor',
        borderRightColor: 'transparent',
        verticalAlign: 'middle',
        animation: 'velliq-spin 0.8s linear infinite',
      }}
    >
      <style>{'@keyframes velliq-spin { to { transform: rotate(360deg); } }'}</style>
    </span>
  );
}
