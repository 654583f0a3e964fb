import { Check } from 'lucide-react';
import { Sheet } from './Sheet';
import { useTheme } from '../theme/ThemeProvider';
import type { Theme } from '../theme/themes';

function ThemeCard({ theme, chosen, onPress }: { theme: Theme; chosen: boolean; onPress(): void }) {
  const c = theme.colors;
  return (
    <button type="button" className="velliq-theme-card" aria-pressed={chosen} aria-label={`${theme.label} theme`} onClick={onPress}>
      <span className="velliq-theme-mini" style={{ background: c.bg, borderColor: chosen ? c.accent : c.border }}>
        <span className="velliq-theme-mini-bar" style={{ background: c.surface }}>
          <span className="velliq-theme-dot" style={{ background: c.text }} />
          <span className="velliq-theme-dot" style={{ background: c.accent }} />
        </span>
        <span className="velliq-theme-mini-line" style={{ background: c.textMuted, width: '70%' }} />
        <span className="velliq-theme-mini-line" style={{ background: c.textMuted, width: '50%' }} />
        {chosen && (
          <span className="velliq-theme-check" style={{ background: c.accent, color: c.bg }}>
            <Check size={12} aria-hidden />
          </span>
        )}
      </span>
      <span className="velliq-theme-name">{theme.label}</span>
      <span className="velliq-theme-mode">{theme.mode === 'light' ? 'Light' : 'Dark'}</span>
    </button>
  );
}

/** The theme picker: a grid of light and of dark themes; choosing one keeps the sheet open. */
export function ThemePickerSheet({ onClose }: { onClose(): void }) {
  const { lightThemes, darkThemes, lightThemeId, darkThemeId, setLightThemeId, setDarkThemeId } = useTheme();
  return (
    <Sheet title="Themes" closeLabel="Close theme picker" onClose={onClose}>
      <h3 className="velliq-sheet-subhead">Light</h3>
      <div className="velliq-theme-grid">
        {lightThemes.map((t) => (
          <ThemeCard key={t.id} theme={t} chosen={t.id === lightThemeId} onPress={() => setLightThemeId(t.id)} />
        ))}
      </div>
      <h3 className="velliq-sheet-subhead">Dark</h3>
      <div className="velliq-theme-grid">
        {darkThemes.map((t) => (
          <ThemeCard key={t.id} theme={t} chosen={t.id === darkThemeId} onPress={() => setDarkThemeId(t.id)} />
        ))}
      </div>
    </Sheet>
  );
}
