import { useNavigate } from 'react-router';
import { PublicPage } from './PublicPage';
import { useAppStore } from '../appStore';
import { useAuthView } from '../authView';

const POINTS = [
  [
    'Sealed on your device',
    'Every entry is encrypted with a key made from your passphrase before it is stored or sent. The server keeps only ciphertext.',
  ],
  [
    'Works offline',
    'Your entries live in a database on this device. Write without a connection; they sync when you are signed in and online.',
  ],
  ['Notes and a journal', 'Undated notes with titles and icons, dated journal entries, and tags you write inline, in Markdown.'],
] as const;

/** The public front page in a browser: what the product is and a way to sign in. */
export function LandingPage() {
  const navigate = useNavigate();
  const { session } = useAuthView();
  const hasMasterKey = useAppStore((s) => s.hasMasterKey);
  const signedIn = Boolean(session);
  return (
    <PublicPage>
      <h1 style={{ fontSize: 36, lineHeight: 1.2, margin: '24px 0 12px', fontWeight: 600 }}>A private journal and notebook.</h1>
      <p style={{ fontSize: 18, margin: '0 0 24px', color: 'var(--velliq-muted)' }}>
        Velliq keeps your notes and journal end-to-end encrypted, available on your devices, and readable only by you.
      </p>
      <button
        type="button"
        onClick={() => navigate(signedIn ? (hasMasterKey ? '/journal' : '/masterkey') : '/login')}
        style={{
          font: 'inherit',
          fontSize: 16,
          fontWeight: 600,
          padding: '12px 22px',
          borderRadius: 12,
          border: 0,
          background: 'var(--velliq-accent)',
          color: 'var(--velliq-on-accent)',
          cursor: 'pointer',
        }}
      >
        {signedIn ? 'Open Velliq' : 'Sign in'}
      </button>
      <ul style={{ listStyle: 'none', padding: 0, margin: '40px 0 0', display: 'grid', gap: 20 }}>
        {POINTS.map(([title, text]) => (
          <li key={title}>
            <h2 style={{ fontSize: 18, margin: '0 0 4px', fontWeight: 600 }}>{title}</h2>
            <p style={{ margin: 0 }}>{text}</p>
          </li>
        ))}
      </ul>
      <p style={{ marginTop: 32, fontSize: 14, color: 'var(--velliq-muted)' }}>
        If you forget your passphrase and lose your recovery phrase, nobody, including us, can read your entries.
      </p>
    </PublicPage>
  );
}
