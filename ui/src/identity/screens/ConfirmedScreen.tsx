import type { CSSProperties } from 'react';
import { AuthColumn, BrandMark, colors } from './authLayout';

const fadeIn = (delayMs: number): CSSProperties => ({
  opacity: 0,
  animation: `velliq-fade-in 400ms ease-out ${delayMs}ms forwards`,
});

/** Landing page of the e-mail confirmation link: tells the user to go back to the tab they started in. */
export function ConfirmedScreen() {
  return (
    <AuthColumn screen="confirmed" maxWidth={420}>
      <style>
        {`@keyframes velliq-fade-in { to { opacity: 1; } }
          @keyframes velliq-spring-in { 0% { transform: scale(0); } 60% { transform: scale(1.12); } 80% { transform: scale(0.96); } 100% { transform: scale(1); } }`}
      </style>
      <div style={{ textAlign: 'center' }}>
        <BrandMark wordMark={false} style={{ animation: 'velliq-spring-in 700ms ease-out both' }} />
        <h1 style={{ fontSize: 28, fontWeight: 600, margin: '24px 0 12px', ...fadeIn(120) }}>You're in.</h1>
        <p style={{ fontSize: 16, lineHeight: 1.5, margin: '0 0 16px', ...fadeIn(220) }}>
          Your email is confirmed. Head back to the Velliq tab where you started sign-up - it'll pick up automatically and walk you through
          setting your master key.
        </p>
        <p style={{ fontSize: 14, color: colors.secondary, ...fadeIn(320) }}>You can close this tab whenever you're ready.</p>
      </div>
    </AuthColumn>
  );
}
