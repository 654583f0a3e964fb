import { Settings } from 'lucide-react';
import { SECTION_INFO, visibleSections } from './sections';
import { useNavSelection } from './navSelection';
import { useSurfaces } from '../surfaces/surfaces';

/**
 * The navigation pane's frame: the sections of the visible surfaces, a slot
 * where the calendar and tag tree go, and the settings action at the bottom.
 */
export function NavigationPane({ onOpenSettings }: { onOpenSettings(): void }) {
  const nav = useNavSelection();
  const journalEnabled = useSurfaces((s) => s.journalEnabled);
  const notesEnabled = useSurfaces((s) => s.notesEnabled);
  return (
    <nav className="velliq-nav-pane" aria-label="Workspace">
      <div className="velliq-nav-brand">Velliq</div>
      <ul className="velliq-nav-list">
        {visibleSections(journalEnabled, notesEnabled).map((id) => {
          const { title, icon: Icon } = SECTION_INFO[id];
          const current = nav.section === id;
          return (
            <li key={id}>
              <button
                type="button"
                className="velliq-nav-item"
                aria-current={current ? 'page' : undefined}
                onClick={() => nav.setSection(id)}
              >
                <Icon size={16} aria-hidden />
                <span>{title}</span>
              </button>
            </li>
          );
        })}
      </ul>
      {/* The calendar and the tag tree are drawn here. */}
      <div className="velliq-nav-slot" data-slot="navigation-lists" />
      <button
        type="button"
        className="velliq-nav-item velliq-nav-settings"
        aria-current={nav.section === 'settings' ? 'page' : undefined}
        onClick={onOpenSettings}
      >
        <Settings size={16} aria-hidden />
        <span>Settings</span>
      </button>
    </nav>
  );
}
