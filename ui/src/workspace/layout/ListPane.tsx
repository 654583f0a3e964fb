import { SECTION_INFO } from './sections';
import { useNavSelection } from './navSelection';

/**
 * The list pane's frame: the section's heading and the slot where its entry
 * list is drawn. Until a list is wired the slot says what will appear there.
 */
export function ListPane() {
  const { section, selectedTag } = useNavSelection();
  const title = section === 'settings' ? 'Settings' : SECTION_INFO[section].title;
  return (
    <section className="velliq-list-pane" aria-label={`${title} list`}>
      <header className="velliq-pane-header">
        <h2>{title}</h2>
        {selectedTag && <span className="velliq-chip">#{selectedTag}</span>}
      </header>
      <div className="velliq-pane-placeholder" data-slot="entry-list">
        {section !== 'settings' && <p>Your {title.toLowerCase()} will be listed here.</p>}
      </div>
    </section>
  );
}
