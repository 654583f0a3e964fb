import { useNavigate } from 'react-router';
import { useFeatures } from '../features/FeatureProvider';
import type { AccountView } from './SettingsBody';
import { SettingsBodyOnDemand } from './SettingsBodyOnDemand';

/** Settings in the wide presentation's entry pane, with "Done" back to Journal (or Notes when Journal is hidden). */
export function SettingsPanel({ account }: { account: AccountView }) {
  const navigate = useNavigate();
  const journalEnabled = useFeatures().journalEnabled;
  return (
    <section className="velliq-settings-panel" aria-label="Settings">
      <header className="velliq-pane-header velliq-settings-header">
        <h2>Settings</h2>
        <button
          type="button"
          className="velliq-button velliq-button-accent"
          aria-label="Close settings"
          onClick={() => void navigate(journalEnabled ? '/journal' : '/notes', { replace: true })}
        >
          Done
        </button>
      </header>
      <SettingsBodyOnDemand account={account} />
    </section>
  );
}
