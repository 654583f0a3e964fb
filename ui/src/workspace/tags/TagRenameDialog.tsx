import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { LoaderCircle } from 'lucide-react';
import { renameTag } from '../../store/entries';
import { validateTagName } from '../../store/tags';
import { emitToast } from '../../shell/toastBus';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';
import { renameImpactText } from './tagMoves';

/**
 * Renames a tag across every entry (a name that exists already merges the
 * two). The same name closes without change; an invalid one shows its reason
 * and the dialog stays; a failed rename shows the error and the dialog stays.
 */
export function TagRenameDialog({ path, count, onClose }: { path: string; count: number; onClose(): void }) {
  const [name, setName] = useState(path);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);

  async function submit() {
    if (saving) return;
    const candidate = name.trim();
    if (candidate === path) {
      onClose();
      return;
    }
    const check = validateTagName(candidate);
    if (!check.ok) {
      setError(check.reason);
      return;
    }
    const key = useSessionState.getState().masterKey;
    if (!key) {
      setError('The master key is not loaded.');
      return;
    }
    setSaving(true);
    try {
      await renameTag(path, check.name, key);
      const store = useAppState.getState();
      store.bumpTagVersion();
      store.bumpSyncVersion();
      emitToast({ type: 'success', message: `Renamed #${path} to #${check.name}`, dedupeKey: 'tag-rename' });
      onClose();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setSaving(false);
    }
  }

  return createPortal(
    <div className="velliq-modal-layer velliq-modal-top">
      <button type="button" className="velliq-backdrop" aria-label="Close dialog" onClick={() => !saving && onClose()} />
      <div role="dialog" aria-modal="true" aria-labelledby="velliq-tag-rename-title" className="velliq-dialog">
        <h2 id="velliq-tag-rename-title">Rename tag</h2>
        <p className="velliq-dialog-note">{renameImpactText(count)}</p>
        <input
          ref={field}
          className="velliq-dialog-field"
          placeholder="new-tag-name"
          aria-label="New tag name"
          value={name}
          disabled={saving}
          aria-invalid={error !== null}
          aria-describedby={error ? 'velliq-tag-rename-error' : undefined}
          onChange={(e) => {
            setName(e.target.value);
            setError(null);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void submit();
            if (e.key === 'Escape' && !saving) onClose();
          }}
        />
        {error && (
          <p id="velliq-tag-rename-error" role="alert" className="velliq-dialog-error">
            {error}
          </p>
        )}
        <div className="velliq-dialog-buttons">
          <button type="button" className="velliq-text-button" disabled={saving} onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="velliq-primary-button" disabled={saving} onClick={() => void submit()}>
            {saving ? <LoaderCircle className="velliq-spin" size={16} aria-label="Saving" /> : 'Save'}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
