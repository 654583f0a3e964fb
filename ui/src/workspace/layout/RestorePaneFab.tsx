import { ChevronRight } from 'lucide-react';

/** The round button that brings back a hidden pane, floating at the bottom left. */
export function RestorePaneFab({ onPress }: { onPress(): void }) {
  return (
    <button type="button" className="velliq-restore-fab" aria-label="Restore hidden pane" onClick={onPress}>
      <ChevronRight size={18} aria-hidden />
    </button>
  );
}
