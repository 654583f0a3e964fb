import { MenuIcon } from './MenuIcon';
import { matchingSlashEntries, type SlashMenuState } from './slashMenu';

/**
 * The "Insert block" menu under the cursor's line. It is chosen from by
 * pointer only: keys keep editing the document, which refilters the menu.
 */
export function SlashMenu({ state, onChoose }: { state: SlashMenuState; onChoose: (prefix: string) => void }) {
  const entries = matchingSlashEntries(state.filter);
  if (entries.length === 0) return null;
  return (
    <div className="velliq-menu velliq-slash-menu" role="listbox" aria-label="Insert block" style={{ left: state.left, top: state.top }}>
      <div className="velliq-slash-title">Insert block</div>
      {entries.map((entry) => (
        <button
          key={entry.label}
          type="button"
          role="option"
          aria-selected={false}
          className="velliq-menu-item"
          // Keep the editor's focus and selection while the pointer is down.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onChoose(entry.prefix)}
        >
          <span className="velliq-slash-marker">{entry.icon ? <MenuIcon name={entry.icon} /> : entry.marker}</span>
          <span>{entry.label}</span>
        </button>
      ))}
    </div>
  );
}
