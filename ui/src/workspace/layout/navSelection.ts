import { useCallback, useMemo } from 'react';
import { useLocation, useNavigate } from 'react-router';

export type Section = 'journal' | 'notes' | 'pinned' | 'trash' | 'settings';
export type ViewMode = 'list' | 'calendar';

/** The workspace location as the address carries it. */
export interface NavLocation {
  section: Section;
  selectedEntryId: string | null;
  selectedTag: string | null;
  viewMode: ViewMode;
}

const SECTIONS: readonly Section[] = ['notes', 'pinned', 'trash', 'settings'];

/** Reads the location from a path and query string; anything unknown falls back to the journal list. */
export function parseNavLocation(pathname: string, search: string): NavLocation {
  const params = new URLSearchParams(search);
  const section = SECTIONS.find((s) => pathname.startsWith(`/${s}`)) ?? 'journal';
  return {
    section,
    selectedEntryId: params.get('id') || null,
    selectedTag: params.get('tag') || null,
    viewMode: params.get('view') === 'calendar' ? 'calendar' : 'list',
  };
}

/** The address of a location: parameters in the order tag, id, view; "view" only when not "list". */
export function navAddress(section: Section, params: { tag?: string | null; id?: string | null; view?: ViewMode }): string {
  const parts: string[] = [];
  if (params.tag) parts.push(`tag=${encodeURIComponent(params.tag)}`);
  if (params.id) parts.push(`id=${encodeURIComponent(params.id)}`);
  if (params.view && params.view !== 'list') parts.push(`view=${encodeURIComponent(params.view)}`);
  return `/${section}${parts.length ? `?${parts.join('&')}` : ''}`;
}

/** The address each location operation moves to, from the current location. */
export const navMoves = {
  setSection: (_at: NavLocation, section: Section) => navAddress(section, {}),
  setSelectedEntryId: (at: NavLocation, id: string | null) =>
    navAddress(at.section, {
      id,
      tag: at.section === 'notes' ? at.selectedTag : null,
      view: at.section === 'journal' ? at.viewMode : 'list',
    }),
  setSelectedTag: (_at: NavLocation, tag: string | null) => navAddress('notes', { tag }),
  setViewMode: (at: NavLocation, view: ViewMode) => navAddress('journal', { id: at.selectedEntryId, view }),
  pushEntry: (_at: NavLocation, section: Section, id: string, tag?: string | null) =>
    navAddress(section, { id, tag: section === 'notes' ? tag : null }),
};

/** The workspace location and its operations; every operation but `pushEntry` replaces the history entry. */
export interface NavSelection extends NavLocation {
  setSection(section: Section): void;
  setSelectedEntryId(id: string | null): void;
  setSelectedTag(tag: string | null): void;
  setViewMode(view: ViewMode): void;
  pushEntry(section: Section, id: string, tag?: string | null): void;
}

/** Derives the workspace location from the address on every render. */
export function useNavSelection(): NavSelection {
  const { pathname, search } = useLocation();
  const navigate = useNavigate();
  const at = useMemo(() => parseNavLocation(pathname, search), [pathname, search]);
  const replace = useCallback((to: string) => navigate(to, { replace: true }), [navigate]);
  return useMemo(
    () => ({
      ...at,
      setSection: (section) => replace(navMoves.setSection(at, section)),
      setSelectedEntryId: (id) => replace(navMoves.setSelectedEntryId(at, id)),
      setSelectedTag: (tag) => replace(navMoves.setSelectedTag(at, tag)),
      setViewMode: (view) => replace(navMoves.setViewMode(at, view)),
      pushEntry: (section, id, tag) => void navigate(navMoves.pushEntry(at, section, id, tag)),
    }),
    [at, replace, navigate],
  );
}
