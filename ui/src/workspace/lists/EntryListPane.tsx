import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { Calendar, List, LoaderCircle, PanelLeftClose, SquarePen } from 'lucide-react';
import { createEntry, getPinnedNeighbor, markNewEntry } from '../../store/entries';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';
import {
  changeIcon,
  copyEntryLink,
  deleteForeverWithConfirmation,
  duplicateAndSelect,
  movePin,
  renameEntry,
  restoreFromTrash,
  togglePin,
  trashWithConfirmation,
  type OpenEntryContext,
} from '../actions/entryActions';
import { runBulkAction, type BulkKind } from '../actions/bulkActions';
import { bulkMenuItems, entryMenuItems, pinScopeFor } from '../actions/entryMenu';
import { ContextMenu, useContextMenu } from '../layout/ContextMenu';
import { IconPicker } from '../actions/IconPicker';
import type { ContextMenuItem as MenuItem } from '../layout/ContextMenu';
import { EntryListRow } from './EntryListRow';
import { JournalCalendar } from './JournalCalendar';
import { buildListLines, LINE_HEIGHT, type ListLine } from './listLayout';
import type { ListedEntry } from './listedEntry';
import { useArchive, usePinned, useTagEntries, useTrash, type ListSource } from './listSources';
import { ListMoreRow } from './ListMoreRow';
import { runningOffsets, visibleRange } from './windowing';
import { useNavSelection, type WorkspaceSection } from './workspaceSeams';

/** Last scroll offsets of the list pane by section and tag; lives until the page reloads. */
const scrollMemory = new Map<string, number>();

/** Texts shown for an empty list. */
export function emptyTexts(section: WorkspaceSection): string[] {
  switch (section) {
    case 'trash':
      return ['Trash is empty'];
    case 'pinned':
      return ['No pinned items yet', 'Right-click any note and choose "Pin to top"'];
    case 'journal':
      return ['No journal entries yet', 'Tap the compose button to start'];
    default:
      return ['No notes yet', 'Tap the compose button to start'];
  }
}

/** The list source of the shown section; every other source is idle. */
function useSectionSource(section: WorkspaceSection, tag: string | null): ListSource {
  const journal = useArchive(section === 'journal' ? 'journal' : null);
  const notes = useArchive(section === 'notes' && !tag ? 'note' : null);
  const tagged = useTagEntries(section === 'notes' && tag ? tag : null);
  const pinned = usePinned(section === 'pinned');
  const trash = useTrash();
  if (section === 'journal') return journal;
  if (section === 'notes') return tag ? tagged : notes;
  if (section === 'pinned') return pinned;
  return trash;
}

function headerTitle(section: WorkspaceSection, tag: string | null): string {
  if (section === 'notes') return tag ? tag.slice(tag.lastIndexOf('/') + 1) : 'Notes';
  return section === 'journal' ? 'Journal' : section === 'pinned' ? 'Pinned' : 'Trash';
}

type MenuTarget = { kind: 'entry'; entry: ListedEntry; neighbours: { up: boolean; down: boolean } } | { kind: 'bulk' };
type IconTarget = { kind: 'entry'; id: string; current: string | null } | { kind: 'bulk' } | null;

/**
 * The middle pane: the shown section's entries, newest first and grouped by
 * month (only the rows in view are drawn; further pages load as the end
 * comes near), or the journal calendar; with the actions on one entry or on a
 * multi-selection.
 */
export function EntryListPane({ onCollapseList }: { onCollapseList?: () => void }) {
  const nav = useNavSelection();
  const { section, selectedTag, selectedEntryId, viewMode } = nav;
  const listSection: WorkspaceSection = section === 'settings' ? 'journal' : section;
  const source = useSectionSource(listSection, selectedTag);
  const masterKey = useSessionState((s) => s.masterKey);
  const renamingEntryId = useAppState((s) => s.renamingEntryId);
  const setRenamingEntryId = useAppState((s) => s.setRenamingEntryId);

  const [bulk, setBulk] = useState<{ on: boolean; ids: Set<string> }>({ on: false, ids: new Set() });
  const [menuTarget, setMenuTarget] = useState<MenuTarget | null>(null);
  const [iconTarget, setIconTarget] = useState<IconTarget>(null);
  const menu = useContextMenu();
  const showMenu = menu.show;

  const endBulk = useCallback(() => setBulk({ on: false, ids: new Set() }), []);
  // Multi-selection ends whenever the section or the tag changes.
  useEffect(endBulk, [listSection, selectedTag, endBulk]);
  useEffect(() => {
    if (!bulk.on) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') endBulk();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [bulk.on, endBulk]);

  const open = useCallback((id: string) => nav.setSelectedEntryId(id), [nav]);
  const openContext: OpenEntryContext = { selectedEntryId, clearSelection: () => nav.setSelectedEntryId(null) };

  const startBulk = (ids: string[]) => {
    setRenamingEntryId(null);
    setBulk({ on: true, ids: new Set(ids) });
  };

  const onPress = useCallback(
    (entry: ListedEntry, event: MouseEvent | KeyboardEvent) => {
      if (bulk.on) {
        setBulk((b) => {
          const ids = new Set(b.ids);
          if (ids.has(entry.id)) ids.delete(entry.id);
          else ids.add(entry.id);
          return { on: true, ids };
        });
        return;
      }
      if (event.ctrlKey || event.metaKey) {
        startBulk(selectedEntryId && selectedEntryId !== entry.id ? [entry.id, selectedEntryId] : [entry.id]);
        return;
      }
      open(entry.id);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [bulk.on, selectedEntryId, open],
  );

  const onMenu = useCallback(
    async (entry: ListedEntry, x: number, y: number) => {
      if (bulk.on) {
        setBulk((b) => ({ on: true, ids: new Set(b.ids).add(entry.id) }));
        setMenuTarget({ kind: 'bulk' });
        showMenu(x, y);
        return;
      }
      let neighbours = { up: false, down: false };
      if (entry.pinned_at && listSection !== 'trash') {
        try {
          const scope = pinScopeFor(listSection, selectedTag);
          const [up, down] = await Promise.all([getPinnedNeighbor(entry.id, 'up', scope), getPinnedNeighbor(entry.id, 'down', scope)]);
          neighbours = { up: up !== null, down: down !== null };
        } catch (error) {
          console.error('Pin neighbor lookup failed', error);
        }
      }
      setMenuTarget({ kind: 'entry', entry, neighbours });
      showMenu(x, y);
    },
    [bulk.on, listSection, selectedTag, showMenu],
  );

  // The rows are memoised: callbacks that keep their identity across renders
  // let a pane render (a sync run, a menu opening) leave every row alone.
  const menuAt = useCallback((entry: ListedEntry, x: number, y: number) => void onMenu(entry, x, y), [onMenu]);
  const submitRename = useCallback(
    (entry: ListedEntry, title: string) => {
      setRenamingEntryId(null);
      void renameEntry(entry.id, title);
    },
    [setRenamingEntryId],
  );
  const cancelRename = useCallback(() => setRenamingEntryId(null), [setRenamingEntryId]);

  // Multi-selection ends after every action that ran; a declined question keeps it.
  const runBulk = async (kind: BulkKind, icon: string | null = null) => {
    const outcome = await runBulkAction(kind, [...bulk.ids], openContext, icon);
    if (outcome !== null) endBulk();
  };

  const menuItems: MenuItem[] = useMemo(() => {
    if (!menuTarget) return [];
    if (menuTarget.kind === 'bulk') {
      return bulkMenuItems(listSection, {
        pin: () => void runBulk('pin'),
        unpin: () => void runBulk('unpin'),
        changeIcon: () => setIconTarget({ kind: 'bulk' }),
        duplicate: () => void runBulk('duplicate'),
        trash: () => void runBulk('trash'),
        restore: () => void runBulk('restore'),
        deleteForever: () => void runBulk('deleteForever'),
      });
    }
    const { entry, neighbours } = menuTarget;
    const scope = pinScopeFor(listSection, selectedTag);
    return entryMenuItems(listSection, entry, neighbours, {
      open: () => open(entry.id),
      select: () => startBulk([entry.id]),
      rename: () => setRenamingEntryId(entry.id),
      changeIcon: () => setIconTarget({ kind: 'entry', id: entry.id, current: entry.icon }),
      togglePin: () => void togglePin(entry),
      moveUp: () => void movePin(entry.id, 'up', scope),
      moveDown: () => void movePin(entry.id, 'down', scope),
      copyLink: () => void copyEntryLink(entry.id),
      duplicate: () => void duplicateAndSelect(entry.id, open),
      trash: () => void trashWithConfirmation(entry.id, openContext),
      restore: () => void restoreFromTrash(entry.id, openContext),
      deleteForever: () => void deleteForeverWithConfirmation(entry.id, openContext),
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [menuTarget, listSection, selectedTag, bulk.ids, selectedEntryId]);

  const compose = async () => {
    if (!masterKey) return;
    try {
      const row =
        listSection === 'journal'
          ? await createEntry(new Date().toISOString(), 'journal', masterKey)
          : await createEntry(null, 'note', masterKey, null, selectedTag);
      markNewEntry(row.id);
      open(row.id);
      useAppState.getState().bumpSyncVersion();
    } catch (error) {
      console.error('Create entry failed:', error);
    }
  };

  const showCalendar = listSection === 'journal' && viewMode === 'calendar';
  const canCompose = listSection !== 'trash' && listSection !== 'pinned';

  return (
    <section className="velliq-list-pane" aria-label="Entries">
      <header className="velliq-list-head">
        {bulk.on ? (
          <>
            <h2 className="velliq-list-title">{bulk.ids.size} selected</h2>
            <button
              type="button"
              className="velliq-text-button"
              onClick={() => setBulk({ on: true, ids: new Set(source.entries.map((e) => e.id)) })}
            >
              Select all
            </button>
            <button type="button" className="velliq-text-button" aria-label="Cancel bulk select" onClick={endBulk}>
              Cancel
            </button>
          </>
        ) : (
          <>
            <h2 className="velliq-list-title">
              {headerTitle(listSection, selectedTag)}
              {source.totalCount > 0 && <span className="velliq-list-count">{source.totalCount}</span>}
            </h2>
            {onCollapseList && (
              <button
                type="button"
                className="velliq-icon-button"
                aria-label="Collapse list"
                title="Collapse list"
                onClick={onCollapseList}
              >
                <PanelLeftClose size={18} aria-hidden />
              </button>
            )}
            {listSection === 'journal' && (
              <button
                type="button"
                className="velliq-icon-button"
                aria-label={showCalendar ? 'Show list' : 'Show calendar'}
                title={showCalendar ? 'Show list' : 'Show calendar'}
                onClick={() => nav.setViewMode(showCalendar ? 'list' : 'calendar')}
              >
                {showCalendar ? <List size={18} aria-hidden /> : <Calendar size={18} aria-hidden />}
              </button>
            )}
            {canCompose && (
              <button
                type="button"
                className="velliq-icon-button velliq-compose"
                aria-label={listSection === 'journal' ? 'New journal entry' : 'New note'}
                title={listSection === 'journal' ? 'New journal entry' : 'New note'}
                onClick={() => void compose()}
              >
                <SquarePen size={18} aria-hidden />
              </button>
            )}
          </>
        )}
      </header>
      {showCalendar ? (
        <JournalCalendar onOpen={open} />
      ) : (
        <WindowedEntries
          source={source}
          listKey={`${listSection}::${selectedTag ?? ''}`}
          inTrash={listSection === 'trash'}
          emptyTexts={emptyTexts(listSection)}
          selectedEntryId={selectedEntryId}
          bulk={bulk}
          renamingEntryId={renamingEntryId}
          onPress={onPress}
          onMenu={menuAt}
          onRenameSubmit={submitRename}
          onRenameCancel={cancelRename}
        />
      )}
      <ContextMenu visible={menu.visible} position={menu.position} items={menuItems} onClose={menu.hide} />
      <IconPicker
        visible={iconTarget !== null}
        current={iconTarget?.kind === 'entry' ? iconTarget.current : null}
        onClose={() => setIconTarget(null)}
        onChoose={(icon) => {
          const target = iconTarget;
          if (!target) return;
          if (target.kind === 'entry') void changeIcon(target.id, icon);
          else void runBulk('icon', icon);
        }}
      />
    </section>
  );
}

function WindowedEntries({
  source,
  listKey,
  inTrash,
  emptyTexts: texts,
  selectedEntryId,
  bulk,
  renamingEntryId,
  onPress,
  onMenu,
  onRenameSubmit,
  onRenameCancel,
}: {
  source: ListSource;
  listKey: string;
  inTrash: boolean;
  emptyTexts: string[];
  selectedEntryId: string | null;
  bulk: { on: boolean; ids: Set<string> };
  renamingEntryId: string | null;
  onPress(entry: ListedEntry, event: MouseEvent | KeyboardEvent): void;
  onMenu(entry: ListedEntry, x: number, y: number): void;
  onRenameSubmit(entry: ListedEntry, title: string): void;
  onRenameCancel(): void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });
  const shownKey = useRef<string | null>(null);
  const lines: ListLine[] = useMemo(() => buildListLines(source.entries, inTrash), [source.entries, inTrash]);
  const offsets = useMemo(() => runningOffsets(lines.map((l) => LINE_HEIGHT[l.kind])), [lines]);
  const total = offsets[offsets.length - 1] ?? 0;
  const { start, end } = visibleRange(offsets, view.top, view.height);

  // Back to where this list was left, once it has entries again.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || source.entries.length === 0 || shownKey.current === listKey) return;
    shownKey.current = listKey;
    const remembered = scrollMemory.get(listKey) ?? 0;
    requestAnimationFrame(() => {
      el.scrollTop = remembered;
      setView({ top: el.scrollTop, height: el.clientHeight });
    });
  }, [listKey, source.entries.length]);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const { hasMore, loading, loadMore } = source;
  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    setView({ top: el.scrollTop, height: el.clientHeight });
    if (el.scrollTop > 0 || shownKey.current === listKey) scrollMemory.set(listKey, el.scrollTop);
    if (hasMore && !loading && el.scrollHeight - el.scrollTop - el.clientHeight < 200) loadMore();
  };
  // A short first page that does not fill the pane still loads the next one.
  useEffect(() => {
    const el = scroller.current;
    if (el && hasMore && !loading && el.scrollHeight - el.clientHeight < 200) loadMore();
  }, [hasMore, loading, loadMore, lines.length]);

  if (source.entries.length === 0) {
    return (
      <div className="velliq-list-body velliq-list-empty" ref={scroller}>
        {source.loading ? (
          <LoaderCircle className="velliq-spin" size={22} aria-label="Loading" />
        ) : (
          texts.map((text, i) => (
            <p key={text} className={i === 0 ? 'velliq-empty-title' : 'velliq-empty-hint'}>
              {text}
            </p>
          ))
        )}
      </div>
    );
  }

  return (
    <div
      className="velliq-list-body"
      ref={scroller}
      onScroll={onScroll}
      role="listbox"
      aria-label="Entries"
      aria-multiselectable={bulk.on || undefined}
    >
      <div style={{ height: total + (hasMore ? 48 : 0), position: 'relative' }}>
        {lines.slice(start, end).map((line, i) => {
          const top = offsets[start + i];
          if (line.kind !== 'entry') {
            return (
              <div
                key={line.key}
                role="presentation"
                className={line.kind === 'month' ? 'velliq-month-head' : 'velliq-section-head'}
                style={{ position: 'absolute', top, left: 0, right: 0, height: LINE_HEIGHT[line.kind] }}
              >
                {line.label}
              </div>
            );
          }
          return (
            <div key={line.key} style={{ position: 'absolute', top, left: 0, right: 0, height: LINE_HEIGHT.entry }}>
              <EntryListRow
                entry={line.entry}
                selected={line.entry.id === selectedEntryId}
                bulkMode={bulk.on}
                bulkSelected={bulk.ids.has(line.entry.id)}
                renaming={line.entry.id === renamingEntryId}
                onPress={onPress}
                onMenu={onMenu}
                onRenameSubmit={onRenameSubmit}
                onRenameCancel={onRenameCancel}
              />
            </div>
          );
        })}
        {hasMore && <ListMoreRow top={total} viewTop={view.top} viewHeight={view.height} />}
      </div>
    </div>
  );
}
