import { useNavigate } from 'react-router';
import { SITE_URL } from '../backendClient';
import { AuthColumn, BrandMark, colors, styles } from './authLayout';

/** First screen of a signed-out desktop program: sign in or create an account. */
export function WelcomeScreen() {
  const navigate = useNavigate();
  return (
    <AuthColumn screen="welcome">
      <BrandMark />
      <p style={{ textAlign: 'center', fontSize: 18, margin: '16px 0 32px', color: colors.secondary }}>
        End-to-end encrypted notes
        <br />
        that work offline.
      </p>
      <button type="button" style={styles.primaryButton} onClick={() => navigate('/login')}>
        Sign in
      </button>
      <button type="button" style={styles.secondaryButton} onClick={() => navigate('/login')}>
        Create account
      </button>
      <p style={{ ...styles.info, textAlign: 'center', marginTop: 20 }}>
        We'll show you a recovery phrase on first setup — save it offline. It's the only way to recover access if you lose every device.
      </p>
      <p style={styles.footer}>
        {/* Links with target _blank open in the system browser inside the desktop program. */}
        <a href={`${SITE_URL}/legal/privacy`} target="_blank" rel="noreferrer" style={{ color: colors.secondary }}>
          Privacy
        </a>
        {' · '}
        <a href={`${SITE_URL}/legal/terms`} target="_blank" rel="noreferrer" style={{ color: colors.secondary }}>
          Terms
        </a>
      </p>
    </AuthColumn>
  );
}
