import { useEffect, useRef, useState, type FormEvent } from 'react';
import { codeDigits, sendCodeErrorMessage, verifyCodeErrorMessage, type BackendError } from '../authErrors';
import { useAuth } from '../sessionService';
import { AuthColumn, BrandMark, colors, Spinner, styles } from './authLayout';

type Step = { kind: 'enter_email' } | { kind: 'enter_code'; email: string };

/**
 * Sign-in and sign-up in one flow: an e-mail address, then the 6-digit code
 * sent to it. A verified code announces the session, and the route gate
 * moves the user on; nothing else happens here on success.
 */
export function LoginScreen() {
  const { requestOtp, verifyOtp } = useAuth();
  const [step, setStep] = useState<Step>({ kind: 'enter_email' });
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [info, setInfo] = useState('');
  const codeField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (step.kind === 'enter_code') codeField.current?.focus();
  }, [step.kind]);

  const sendCode = async (address: string) => {
    const trimmed = address.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    setError('');
    setInfo('');
    try {
      await requestOtp(trimmed);
      setStep({ kind: 'enter_code', email: trimmed });
      setInfo(`We sent a 6-digit code to ${trimmed}.`);
      setCode('');
    } catch (failure) {
      setError(sendCodeErrorMessage(failure as BackendError));
    } finally {
      setBusy(false);
    }
  };

  const checkCode = async () => {
    if (step.kind !== 'enter_code' || code.trim().length !== 6 || busy) return;
    setBusy(true);
    setError('');
    setInfo('');
    try {
      await verifyOtp(step.email, code);
    } catch (failure) {
      setError(verifyCodeErrorMessage(failure as BackendError));
    } finally {
      setBusy(false);
    }
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (step.kind === 'enter_email') void sendCode(email);
    else void checkCode();
  };

  const useDifferentEmail = () => {
    setStep({ kind: 'enter_email' });
    setCode('');
    setError('');
    setInfo('');
  };

  const codeComplete = code.length === 6;

  return (
    <AuthColumn screen="login">
      <BrandMark />
      <p style={{ textAlign: 'center', color: colors.secondary, margin: '12px 0 24px' }}>
        Your private journal.
        <br />
        Encrypted. Offline-first.
      </p>
      <form onSubmit={onSubmit} noValidate>
        {step.kind === 'enter_email' ? (
          <>
            <label htmlFor="velliq-login-email" style={styles.label}>
              Email
            </label>
            <input
              id="velliq-login-email"
              aria-label="Email"
              type="email"
              inputMode="email"
              autoComplete="email"
              autoCapitalize="none"
              autoCorrect="off"
              spellCheck={false}
              placeholder="you@example.com"
              value={email}
              onChange={(event) => setEmail(event.target.value)}
              style={styles.field}
            />
            {error && (
              <p role="alert" style={styles.error}>
                {error}
              </p>
            )}
            {info && <p style={styles.info}>{info}</p>}
            <button
              type="submit"
              aria-label="Send code"
              disabled={busy || email.trim() === ''}
              style={{ ...styles.primaryButton, opacity: busy || email.trim() === '' ? 0.5 : 1 }}
            >
              {busy ? <Spinner label="Sending" /> : 'Send code'}
            </button>
          </>
        ) : (
          <>
            <p style={{ textAlign: 'center', margin: '0 0 12px', color: colors.secondary }}>
              Enter the 6-digit code sent to
              <br />
              <span data-testid="code-address" style={{ color: colors.ink }}>
                {step.email}
              </span>
            </p>
            <input
              ref={codeField}
              aria-label="6-digit code"
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="000000"
              value={code}
              onChange={(event) => setCode(codeDigits(event.target.value))}
              style={{
                ...styles.field,
                textAlign: 'center',
                fontFamily: 'var(--velliq-font-mono, monospace)',
                fontSize: 28,
                letterSpacing: 8,
              }}
            />
            {error ? (
              <p role="alert" style={styles.error}>
                {error}
              </p>
            ) : (
              info && <p style={styles.info}>{info}</p>
            )}
            <button
              type="submit"
              aria-label="Verify code"
              disabled={busy || !codeComplete}
              style={{ ...styles.primaryButton, opacity: codeComplete ? 1 : 0.5 }}
            >
              {busy ? <Spinner label="Verifying" /> : 'Verify'}
            </button>
            <p style={{ textAlign: 'center', marginTop: 16 }}>
              <button type="button" aria-label="Resend code" disabled={busy} style={styles.link} onClick={() => void sendCode(step.email)}>
                Resend code
              </button>
              <span style={{ color: colors.secondary }}>{' · '}</span>
              <button type="button" aria-label="Use different email" disabled={busy} style={styles.link} onClick={useDifferentEmail}>
                Use different email
              </button>
            </p>
          </>
        )}
      </form>
      <p style={styles.footer}>Your entries never leave your device without encryption.</p>
    </AuthColumn>
  );
}
