import { useEffect, useRef, useState } from 'react';
import { Navigate, useNavigate, useSearchParams } from 'react-router';
import { useSessionState } from '../sessionState';
import { copyText } from '../../platform/clipboard';
import { saveFile } from '../../platform/downloads';
import { masterKeyToRecoveryPhrase } from '../recoveryPhrase';
import { AuthColumn, colors, styles } from './authLayout';

export const RECOVERY_FILE_NAME = 'velliq-recovery-phrase.txt';
const STATUS_MS = 2000;

/** A status line that removes itself after two seconds. */
function useFleetingStatus(): [string, (text: string) => void] {
  const [status, setStatus] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = (text: string) => {
    clearTimeout(timer.current);
    setStatus(text);
    timer.current = setTimeout(() => setStatus(''), STATUS_MS);
  };
  return [status, show];
}

/**
 * Shown once after a key is created: reveals the recovery phrase, offers to
 * copy or download it, and asks for it back before the workspace opens.
 */
export function RecoveryScreen() {
  const masterKey = useSessionState((s) => s.masterKey);
  const navigate = useNavigate();
  const [params] = useSearchParams();
  // Computed once from the held key; cleared again when the screen is left.
  const [phrase, setPhrase] = useState(() => (masterKey ? masterKeyToRecoveryPhrase(masterKey) : ''));
  const [step, setStep] = useState<'reveal' | 'confirm'>('reveal');
  const [revealed, setRevealed] = useState(false);
  const [typed, setTyped] = useState('');
  const [error, setError] = useState('');
  const [copyStatus, showCopyStatus] = useFleetingStatus();
  const [downloadStatus, showDownloadStatus] = useFleetingStatus();

  if (!masterKey) return <Navigate to="/welcome" replace />;

  const confirmPhrase = () => {
    const candidate = typed.trim();
    if (candidate === '') {
      setError('Please paste your recovery phrase.');
      return;
    }
    if (candidate !== phrase) {
      setError("That doesn't match. Please copy carefully.");
      return;
    }
    setPhrase('');
    setTyped('');
    const welcomeId = params.get('welcomeId');
    navigate(welcomeId ? `/notes?id=${encodeURIComponent(welcomeId)}` : '/journal', { replace: true });
  };

  return (
    <AuthColumn screen="recovery">
      {step === 'reveal' ? (
        <section data-step="reveal">
          <h1 style={{ fontSize: 24, fontWeight: 600, margin: '0 0 8px' }}>Save your recovery phrase</h1>
          <p style={{ margin: '0 0 16px', color: colors.secondary }}>
            This is the only way to recover your account if you lose every device. We never store it. We cannot help if it's lost.
          </p>
          <div role="note" style={{ padding: 12, borderRadius: 12, border: `1px solid ${colors.accent}`, background: colors.surface }}>
            <strong style={{ display: 'block', marginBottom: 4 }}>Save it offline</strong>
            <span style={{ fontSize: 14 }}>
              Write it on paper, store it in a password manager, or keep it in another device you control. Anyone who has this phrase can
              read your notes.
            </span>
          </div>
          <div
            data-testid="recovery-phrase"
            data-revealed={revealed}
            onClick={() => setRevealed(true)}
            style={{
              position: 'relative',
              marginTop: 16,
              padding: 16,
              borderRadius: 12,
              border: `1px solid ${colors.border}`,
              background: colors.surface,
              fontFamily: 'var(--velliq-font-mono, monospace)',
              fontSize: 16,
              wordBreak: 'break-all',
              cursor: revealed ? 'text' : 'pointer',
              userSelect: revealed ? 'text' : 'none',
            }}
          >
            <span
              className="velliq-recovery-text"
              style={
                revealed ? { color: colors.ink, userSelect: 'text' } : { color: 'transparent', textShadow: '0 0 8px rgba(42, 31, 20, 0.5)' }
              }
            >
              {phrase}
            </span>
            {!revealed && (
              <span
                style={{ position: 'absolute', inset: 0, display: 'flex', alignItems: 'center', justifyContent: 'center', fontWeight: 500 }}
              >
                Tap to reveal
              </span>
            )}
          </div>
          {!revealed ? (
            <button type="button" style={styles.primaryButton} onClick={() => setRevealed(true)}>
              Reveal phrase
            </button>
          ) : (
            <>
              <div style={{ display: 'flex', gap: 8 }}>
                <button
                  type="button"
                  style={styles.secondaryButton}
                  onClick={() =>
                    void copyText(phrase).then(
                      () => showCopyStatus('Copied to clipboard'),
                      () => showCopyStatus('Clipboard unavailable'),
                    )
                  }
                >
                  Copy
                </button>
                <button
                  type="button"
                  style={styles.secondaryButton}
                  onClick={() => {
                    try {
                      saveFile(RECOVERY_FILE_NAME, `${phrase}\n`, 'text/plain');
                      showDownloadStatus('Downloaded');
                    } catch (error) {
                      console.error('[recovery] saving the recovery phrase file failed:', error);
                      showDownloadStatus('Download failed');
                    }
                  }}
                >
                  Download .txt
                </button>
              </div>
              {copyStatus && (
                <p role="status" style={styles.info}>
                  {copyStatus}
                </p>
              )}
              {downloadStatus && (
                <p role="status" style={styles.info}>
                  {downloadStatus}
                </p>
              )}
              <button
                type="button"
                style={styles.primaryButton}
                onClick={() => {
                  setTyped('');
                  setError('');
                  setStep('confirm');
                }}
              >
                I've saved it offline
              </button>
            </>
          )}
        </section>
      ) : (
        <section data-step="confirm">
          <h1 style={{ fontSize: 24, fontWeight: 600, margin: '0 0 8px' }}>Confirm you've saved it</h1>
          <p style={{ margin: '0 0 16px', color: colors.secondary }}>
            Paste the phrase you just saved. We'll check it matches before unlocking your workspace.
          </p>
          <label htmlFor="velliq-recovery-confirm" style={styles.label}>
            Recovery phrase
          </label>
          <textarea
            id="velliq-recovery-confirm"
            rows={3}
            autoCapitalize="none"
            autoCorrect="off"
            spellCheck={false}
            placeholder="Paste your recovery phrase"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
            style={{
              ...styles.field,
              fontFamily: 'var(--velliq-font-mono, monospace)',
              resize: 'none',
              borderColor: error ? colors.destructive : colors.border,
            }}
          />
          {error && (
            <p role="alert" style={styles.error}>
              {error}
            </p>
          )}
          <button type="button" style={styles.primaryButton} onClick={confirmPhrase}>
            Confirm
          </button>
          <p style={{ textAlign: 'center', marginTop: 16 }}>
            <button
              type="button"
              style={styles.link}
              onClick={() => {
                setError('');
                setStep('reveal');
              }}
            >
              Back
            </button>
          </p>
        </section>
      )}
      <p style={styles.footer}>Your recovery phrase never leaves this device.</p>
    </AuthColumn>
  );
}
