import { FileText } from 'lucide-react';

/**
 * Where the open entry is drawn: the entry editor mounts here with the
 * selected id. Without one, a quiet hint fills the pane.
 */
export function EntryPaneSlot({ entryId }: { entryId: string | null }) {
  return (
    <section className="velliq-entry-pane" aria-label="Entry" data-slot="entry-pane" data-entry-id={entryId ?? ''}>
      <div className="velliq-pane-placeholder velliq-entry-empty">
        <FileText size={28} aria-hidden />
        <p>{entryId ? 'Opening this entry…' : 'Pick an entry to read or write.'}</p>
      </div>
    </section>
  );
}
