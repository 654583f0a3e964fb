import type { ReactNode } from 'react';
import { Link } from 'react-router';

/** The frame of the public web pages: brand bar, a readable column, footer links. */
export function PublicPage({ children }: { children: ReactNode }) {
  return (
    <div style={{ minHeight: '100vh', display: 'flex', flexDirection: 'column' }}>
      <header style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '18px 24px' }}>
        <Link to="/" style={{ display: 'flex', alignItems: 'center', gap: 10, color: 'inherit', textDecoration: 'none' }}>
          <img src="/brand-assets/velliq-icon.svg" alt="" width={28} height={28} />
          <strong style={{ fontSize: 18, fontWeight: 600 }}>Velliq</strong>
        </Link>
      </header>
      <main style={{ flex: 1, width: '100%', maxWidth: 720, margin: '0 auto', padding: '24px', boxSizing: 'border-box', lineHeight: 1.6 }}>
        {children}
      </main>
      <footer style={{ display: 'flex', flexWrap: 'wrap', gap: 16, justifyContent: 'center', padding: 24, fontSize: 14 }}>
        <Link to="/download" style={{ color: 'inherit' }}>
          Download
        </Link>
        <Link to="/legal/privacy" style={{ color: 'inherit' }}>
          Privacy
        </Link>
        <Link to="/legal/terms" style={{ color: 'inherit' }}>
          Terms
        </Link>
        <Link to="/legal/refunds" style={{ color: 'inherit' }}>
          Refunds
        </Link>
        <Link to="/legal/contact" style={{ color: 'inherit' }}>
          Contact
        </Link>
      </footer>
    </div>
  );
}
