import { Book, Bookmark, FileText, MoreHorizontal, Settings, Trash2 } from 'lucide-react';
import type { Section } from './navSelection';

/** A workspace section as the navigation shows it. */
export interface SectionInfo {
  id: Section;
  title: string;
  icon: typeof Book;
}

/** Every section in navigation order. */
export const SECTION_INFO: Record<Section, SectionInfo> = {
  journal: { id: 'journal', title: 'Journal', icon: Book },
  notes: { id: 'notes', title: 'Notes', icon: FileText },
  pinned: { id: 'pinned', title: 'Pinned', icon: Bookmark },
  trash: { id: 'trash', title: 'Trash', icon: Trash2 },
  settings: { id: 'settings', title: 'Settings', icon: Settings },
};

export const OTHERS_ICON = MoreHorizontal;

/** The sections a user can browse, without the ones of a hidden surface. */
export function visibleSections(journalEnabled: boolean, notesEnabled: boolean): Section[] {
  return (['journal', 'notes', 'pinned', 'trash'] as const).filter((s) =>
    s === 'journal' ? journalEnabled : s === 'notes' ? notesEnabled : true,
  );
}

/**
 * Where a hidden surface's address goes instead: the other surface. Null when
 * the address may stay.
 */
export function hiddenSurfaceRedirect(pathname: string, journalEnabled: boolean, notesEnabled: boolean): string | null {
  if (pathname.startsWith('/journal') && !journalEnabled) return '/notes';
  if (pathname.startsWith('/notes') && !notesEnabled) return '/journal';
  return null;
}
