import { useEffect, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { useSessionState } from '../sessionState';
import { getSupabase } from '../backendClient';
import { completeKeyEntry, precheckKeyEntry, type KeyEntryMode } from '../keyEntry';
import { validatePassphrasePolicy } from '../passphrasePolicy';
import { lookupVerificationRecord, type KeyRecordLookup } from '../verificationRecord';
import { AuthColumn, BrandMark, colors, Spinner, styles } from './authLayout';

type ScreenState = { mode: 'loading' } | KeyRecordLookup;

const TEXTS: Record<KeyEntryMode, { title: string; subtitle: string; placeholder: string; button: string; buttonName: string }> = {
  first_time: {
    title: 'Create your master key',
    subtitle: 'Choose a strong, memorable passphrase. It will be used to encrypt all your notes.',
    placeholder: 'At least 12 characters with mixed types',
    button: 'Continue',
    buttonName: 'Create master key',
  },
  returning: {
    title: 'Enter your master key',
    subtitle: 'Enter the master key you chose when you first set up Velliq.',
    placeholder: 'Enter your master key',
    button: 'Unlock',
    buttonName: 'Unlock with master key',
  },
};

/** Looks up the signed-in user's verification record whenever the user id changes. */
function useKeyRecord(userId: string | null): ScreenState {
  const [state, setState] = useState<ScreenState>({ mode: 'loading' });
  useEffect(() => {
    setState({ mode: 'loading' });
    if (!userId) return;
    let current = true;
    void getSupabase()
      .then((client) => lookupVerificationRecord(client, userId))
      .catch((): KeyRecordLookup => ({
        mode: 'error',
        message: 'Could not load your encryption record. Please check your connection and try again.',
      }))
      .then((result) => {
        if (current) setState(result);
      });
    return () => {
      current = false;
    };
  }, [userId]);
  return state;
}

function StrengthMeter({ passphrase }: { passphrase: string }) {
  const verdict = validatePassphrasePolicy(passphrase);
  const fill = verdict.strength >= 3 ? colors.accent : colors.destructive;
  return (
    <div data-testid="strength-meter" data-strength={verdict.strength} style={{ marginTop: 8 }}>
      <div style={{ display: 'flex', gap: 4 }}>
        {[0, 1, 2, 3].map((segment) => (
          <div
            key={segment}
            style={{ flex: 1, height: 4, borderRadius: 999, background: segment < verdict.strength ? fill : colors.border }}
          />
        ))}
      </div>
      <p data-testid="strength-hint" style={{ ...styles.info, marginTop: 6, fontSize: 13 }}>
        {verdict.ok ? 'Looks good' : verdict.reason}
      </p>
    </div>
  );
}

/** Creates the account's master key (first time) or unlocks with it (returning). */
export function MasterKeyScreen() {
  const userId = useSessionState((s) => s.userId);
  const navigate = useNavigate();
  const record = useKeyRecord(userId);
  const [passphrase, setPassphrase] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  if (record.mode === 'loading') {
    return (
      <AuthColumn screen="masterkey">
        <div style={{ textAlign: 'center' }} data-mode="loading">
          <Spinner />
        </div>
      </AuthColumn>
    );
  }
  if (record.mode === 'error') {
    return (
      <AuthColumn screen="masterkey">
        <div data-mode="error" style={{ textAlign: 'center' }}>
          <BrandMark wordMark={false} />
          <h1 style={{ fontSize: 24, fontWeight: 600, margin: '20px 0 8px' }}>Cannot continue</h1>
          <p role="alert">{record.message}</p>
        </div>
      </AuthColumn>
    );
  }

  const mode = record.mode;
  const texts = TEXTS[mode];
  const request = () => ({
    mode,
    passphrase,
    confirmation,
    userId,
    record: record.mode === 'returning' ? { params: record.params, sealed: record.sealed } : undefined,
  });

  const submit = async () => {
    if (busy) return;
    setError('');
    const refusal = precheckKeyEntry(request());
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    try {
      const next = await completeKeyEntry(request());
      setPassphrase('');
      setConfirmation('');
      navigate(next, { replace: true });
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || 'Something went wrong.');
    } finally {
      setBusy(false);
    }
  };

  // Enter in a field does not submit: only the button does.
  const ignoreEnter = (event: FormEvent) => event.preventDefault();

  return (
    <AuthColumn screen="masterkey">
      <form data-mode={mode} onSubmit={ignoreEnter} noValidate>
        <BrandMark wordMark={false} size={48} />
        <h1 style={{ fontSize: 24, fontWeight: 600, textAlign: 'center', margin: '16px 0 8px' }}>{texts.title}</h1>
        <p style={{ textAlign: 'center', color: colors.secondary, margin: 0 }}>{texts.subtitle}</p>
        {mode === 'returning' && (
          <p style={{ ...styles.info, textAlign: 'center' }}>
            Velliq locks automatically after 15 minutes of inactivity, when you close the tab, or when you sign out — for your security.
          </p>
        )}
        <div
          role="note"
          style={{ marginTop: 20, padding: 12, borderRadius: 12, border: `1px solid ${colors.accent}`, background: colors.surface }}
        >
          <strong style={{ display: 'block', marginBottom: 4 }}>Important</strong>
          <span style={{ fontSize: 14 }}>
            If you lose your master key, your data cannot be recovered. We never store your master key - not on our servers, not anywhere.
          </span>
        </div>
        <label htmlFor="velliq-master-key" style={styles.label}>
          Master key
        </label>
        <input
          id="velliq-master-key"
          type="password"
          autoComplete={mode === 'first_time' ? 'new-password' : 'current-password'}
          autoCapitalize="none"
          autoCorrect="off"
          spellCheck={false}
          placeholder={texts.placeholder}
          value={passphrase}
          onChange={(event) => setPassphrase(event.target.value)}
          style={styles.field}
        />
        {mode === 'first_time' && passphrase !== '' && <StrengthMeter passphrase={passphrase} />}
        {mode === 'first_time' && (
          <>
            <label htmlFor="velliq-master-key-confirm" style={styles.label}>
              Confirm master key
            </label>
            <input
              id="velliq-master-key-confirm"
              type="password"
              autoComplete="new-password"
              autoCapitalize="none"
              autoCorrect="off"
              spellCheck={false}
              placeholder="Re-enter your master key"
              value={confirmation}
              onChange={(event) => setConfirmation(event.target.value)}
              style={styles.field}
            />
          </>
        )}
        {error && (
          <p role="alert" style={{ ...styles.error, textAlign: 'center' }}>
            {error}
          </p>
        )}
        <button type="button" aria-label={texts.buttonName} disabled={busy} style={styles.primaryButton} onClick={() => void submit()}>
          {busy ? <Spinner label="Deriving key" /> : texts.button}
        </button>
        <p style={styles.footer}>Your master key never leaves this device.</p>
      </form>
    </AuthColumn>
  );
}
