import { create } from 'zustand';

/** Expanded parts of the navigation pane and the calendar's month; in memory only, fresh with every page. */
export interface NavState {
  notesExpanded: boolean;
  expandedTags: ReadonlySet<string>;
  calendarMonth: { year: number; month: number };
  toggleNotesExpanded(): void;
  setNotesExpanded(expanded: boolean): void;
  toggleTagExpanded(path: string): void;
  setCalendarMonth(year: number, month: number): void;
}

const now = new Date();

/** The page's navigation store. */
export const useNavStore = create<NavState>()((set) => ({
  notesExpanded: false,
  expandedTags: new Set<string>(),
  calendarMonth: { year: now.getFullYear(), month: now.getMonth() },
  toggleNotesExpanded: () => set((s) => ({ notesExpanded: !s.notesExpanded })),
  setNotesExpanded: (expanded) => set({ notesExpanded: expanded }),
  toggleTagExpanded: (path) =>
    set((s) => {
      const next = new Set(s.expandedTags);
      if (!next.delete(path)) next.add(path);
      return { expandedTags: next };
    }),
  setCalendarMonth: (year, month) => set({ calendarMonth: { year, month } }),
}));
