// What the lists need from the workspace frame: the location kept in the
// address, the in-memory navigation state, and the shared context menu.
import { create } from 'zustand';
import { useCallback, useMemo } from 'react';
import { useLocation, useNavigate } from 'react-router';

export type WorkspaceSection = 'journal' | 'notes' | 'pinned' | 'trash' | 'settings';
export type JournalView = 'list' | 'calendar';

/** The workspace location derived from the address. */
export interface NavSelection {
  section: WorkspaceSection;
  selectedEntryId: string | null;
  selectedTag: string | null;
  viewMode: JournalView;
}

function sectionOf(path: string): WorkspaceSection {
  for (const s of ['notes', 'pinned', 'trash', 'settings'] as const) if (path.startsWith(`/${s}`)) return s;
  return 'journal';
}

/** The address of a location: parameters in the order tag, id, view; "view" only when not "list". */
export function locationAddress(section: string, params: { tag?: string | null; id?: string | null; view?: JournalView | null }): string {
  const parts: string[] = [];
  if (params.tag) parts.push(`tag=${encodeURIComponent(params.tag)}`);
  if (params.id) parts.push(`id=${encodeURIComponent(params.id)}`);
  if (params.view && params.view !== 'list') parts.push(`view=${encodeURIComponent(params.view)}`);
  return `/${section}${parts.length ? `?${parts.join('&')}` : ''}`;
}

/** The location and its operations; every operation but `pushEntry` replaces the history entry. */
export function useNavSelection(): NavSelection & {
  setSection(section: WorkspaceSection): void;
  setSelectedEntryId(id: string | null): void;
  setSelectedTag(tag: string | null): void;
  setViewMode(view: JournalView): void;
} {
  const location = useLocation();
  const navigate = useNavigate();
  const selection = useMemo<NavSelection>(() => {
    const query = new URLSearchParams(location.search);
    return {
      section: sectionOf(location.pathname),
      selectedEntryId: query.get('id') || null,
      selectedTag: query.get('tag') || null,
      viewMode: query.get('view') === 'calendar' ? 'calendar' : 'list',
    };
  }, [location.pathname, location.search]);
  const go = useCallback((to: string) => navigate(to, { replace: true }), [navigate]);
  return {
    ...selection,
    setSection: (section) => go(`/${section}`),
    setSelectedEntryId: (id) =>
      go(
        locationAddress(selection.section, {
          id,
          tag: selection.section === 'notes' ? selection.selectedTag : null,
          view: selection.section === 'journal' ? selection.viewMode : null,
        }),
      ),
    setSelectedTag: (tag) => go(locationAddress('notes', { tag })),
    setViewMode: (view) => go(locationAddress('journal', { id: selection.selectedEntryId, view })),
  };
}

interface NavState {
  notesExpanded: boolean;
  expandedTags: ReadonlySet<string>;
  calendarMonth: { year: number; month: number };
  toggleNotesExpanded(): void;
  setNotesExpanded(expanded: boolean): void;
  toggleTagExpanded(path: string): void;
  setCalendarMonth(year: number, month: number): void;
}

const loadedAt = new Date();

/** In-memory navigation state: the notes tree's open state and the calendar month. */
export const useNavStore = create<NavState>()((set) => ({
  notesExpanded: false,
  expandedTags: new Set<string>(),
  calendarMonth: { year: loadedAt.getFullYear(), month: loadedAt.getMonth() },
  toggleNotesExpanded: () => set((s) => ({ notesExpanded: !s.notesExpanded })),
  setNotesExpanded: (expanded) => set({ notesExpanded: expanded }),
  toggleTagExpanded: (path) =>
    set((s) => {
      const next = new Set(s.expandedTags);
      if (next.has(path)) next.delete(path);
      else next.add(path);
      return { expandedTags: next };
    }),
  setCalendarMonth: (year, month) => set({ calendarMonth: { year, month } }),
}));
