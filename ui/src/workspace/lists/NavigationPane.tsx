import type { ReactNode } from 'react';
import { Book, Bookmark, ChevronLeft, ChevronRight, FileText, Search, Settings, Trash2, type LucideIcon } from 'lucide-react';
import { useAppState } from '../../store/appState';
import { TagTree } from '../tags/TagTree';
import { useTagIndex } from '../tags/useTagIndex';
import { useNavSelection, useNavStore, type WorkspaceSection } from './workspaceSeams';

function NavItem({
  icon: Icon,
  label,
  current,
  onPress,
  trailing,
  ariaLabel,
  title,
}: {
  icon: LucideIcon;
  label: string;
  current?: boolean;
  onPress(): void;
  trailing?: ReactNode;
  ariaLabel?: string;
  title?: string;
}) {
  return (
    <button
      type="button"
      className={`velliq-sidebar-item${current ? ' velliq-sidebar-current' : ''}`}
      aria-current={current ? 'page' : undefined}
      aria-label={ariaLabel}
      title={title}
      onClick={onPress}
    >
      <Icon size={18} aria-hidden />
      <span className="velliq-sidebar-label">{label}</span>
      {trailing}
    </button>
  );
}

/**
 * The left pane: search, the sections (Journal and Notes only while shown),
 * the tag tree under Notes, and at the bottom the sync indicator and Settings.
 */
export function NavigationPane({
  onCollapse,
  onOpenSettings,
  syncIndicator,
  journalShown = true,
  notesShown = true,
}: {
  onCollapse?: () => void;
  onOpenSettings(): void;
  syncIndicator?: ReactNode;
  journalShown?: boolean;
  notesShown?: boolean;
}) {
  const nav = useNavSelection();
  const setSearchOpen = useAppState((s) => s.setSearchOpen);
  const notesExpanded = useNavStore((s) => s.notesExpanded);
  const setNotesExpanded = useNavStore((s) => s.setNotesExpanded);
  const toggleNotesExpanded = useNavStore((s) => s.toggleNotesExpanded);
  const { tree } = useTagIndex();
  const section = nav.section;

  const show = (target: WorkspaceSection) => nav.setSection(target);
  const pressNotes = () => {
    if (section === 'notes' && !nav.selectedTag) {
      toggleNotesExpanded();
      return;
    }
    nav.setSection('notes');
    if (!notesExpanded) setNotesExpanded(true);
  };

  return (
    <nav className="velliq-sidebar" aria-label="Sections">
      <header className="velliq-sidebar-head">
        <span className="velliq-brand">
          <span className="velliq-brand-mark" aria-hidden>
            V
          </span>
          <span className="velliq-brand-word">Velliq</span>
        </span>
        {onCollapse && (
          <button type="button" className="velliq-icon-button" aria-label="Collapse sidebar" title="Collapse sidebar" onClick={onCollapse}>
            <ChevronLeft size={18} aria-hidden />
          </button>
        )}
      </header>
      <div className="velliq-sidebar-items">
        <NavItem icon={Search} label="Search" ariaLabel="Search notes" title="Search (Ctrl/Cmd+K)" onPress={() => setSearchOpen(true)} />
        {journalShown && <NavItem icon={Book} label="Journal" current={section === 'journal'} onPress={() => show('journal')} />}
        {notesShown && (
          <>
            <NavItem
              icon={FileText}
              label="Notes"
              current={section === 'notes'}
              onPress={pressNotes}
              trailing={
                <ChevronRight
                  size={14}
                  aria-hidden
                  className="velliq-sidebar-chevron"
                  style={{ rotate: notesExpanded ? '90deg' : '0deg' }}
                />
              }
            />
            {notesExpanded && tree.length > 0 && <TagTree tree={tree} />}
          </>
        )}
        <NavItem icon={Bookmark} label="Pinned" current={section === 'pinned'} onPress={() => show('pinned')} />
        <NavItem icon={Trash2} label="Trash" current={section === 'trash'} onPress={() => show('trash')} />
      </div>
      <footer className="velliq-sidebar-foot">
        {syncIndicator}
        <button type="button" className="velliq-icon-button" aria-label="Open settings" title="Settings" onClick={onOpenSettings}>
          <Settings size={18} aria-hidden />
        </button>
      </footer>
    </nav>
  );
}
