import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { LoaderCircle, RotateCcw, SquarePen, Trash2 } from 'lucide-react';
import { createEntry, markNewEntry, TRASH_RETENTION_DAYS } from '../../store/entries';
import { useAppState } from '../../store/appState';
import { useSessionState } from '../../identity/sessionState';
import { confirm } from '../../shell/confirmService';
import { emitToast } from '../../shell/toastBus';
import { noteIconComponent } from '../actions/noteIcons';
import { useTagIndex } from '../tags/useTagIndex';
import { dateColumn, summariseEntry } from './entrySummary';
import type { ListedEntry } from './listedEntry';
import { useArchive, usePinned, useTagEntries, useTrash, type ListSource } from './listSources';
import { ListMoreRow } from './ListMoreRow';
import { runningOffsets, visibleRange } from './windowing';
import { useNavSelection } from './workspaceSeams';

const CARD_HEIGHT = 104;
const TRASH_CARD_HEIGHT = 148;

function plural(n: number, one: string, many: string): string {
  return `${n}${n === 1 ? one : many}`;
}

function EntryCard({ entry, index, onOpen, footer }: { entry: ListedEntry; index: number; onOpen(): void; footer?: ReactNode }) {
  const summary = summariseEntry(entry.content, 'card');
  const Icon = noteIconComponent(entry.icon ?? 'file-text');
  const column = entry.date ? dateColumn(entry.date) : null;
  return (
    <div className="velliq-card" style={{ animationDelay: `${Math.min(index * 30, 240)}ms` }}>
      <button type="button" className="velliq-card-main" aria-label={summary.label} data-entry-id={entry.id} onClick={onOpen}>
        <span className="velliq-entry-row-date" aria-hidden>
          {column ? (
            <>
              <span className="velliq-entry-row-weekday">{column.weekday}</span>
              <span className="velliq-entry-row-day">{column.day}</span>
            </>
          ) : (
            <Icon size={18} />
          )}
        </span>
        <span className="velliq-entry-row-text">
          <span className="velliq-entry-row-title">
            <span className="velliq-entry-row-title-text">{summary.title}</span>
          </span>
          {summary.preview && <span className="velliq-entry-row-preview">{summary.preview}</span>}
        </span>
      </button>
      {footer}
    </div>
  );
}

/** Cards of a list, only those in view drawn; the next page loads when the end is within half a screen. */
function CardList({
  source,
  cardHeight,
  renderFooter,
  empty,
}: {
  source: ListSource;
  cardHeight: number;
  renderFooter?: (entry: ListedEntry) => ReactNode;
  empty: [string, string];
}) {
  const nav = useNavSelection();
  const ref = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 800 });
  const offsets = useMemo(() => runningOffsets(source.entries.map(() => cardHeight)), [source.entries, cardHeight]);
  const { start, end } = visibleRange(offsets, view.top, view.height);
  const { hasMore, loading, loadMore } = source;

  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  if (source.entries.length === 0) {
    return (
      <div className="velliq-list-body velliq-list-empty" ref={ref}>
        {loading ? (
          <LoaderCircle className="velliq-spin" size={22} aria-label="Loading" />
        ) : (
          <>
            <p className="velliq-empty-title">{empty[0]}</p>
            <p className="velliq-empty-hint">{empty[1]}</p>
          </>
        )}
      </div>
    );
  }
  const total = offsets[offsets.length - 1];
  return (
    <div
      className="velliq-list-body velliq-card-list"
      ref={ref}
      onScroll={(e) => {
        const el = e.currentTarget;
        setView({ top: el.scrollTop, height: el.clientHeight });
        if (hasMore && !loading && el.scrollHeight - el.scrollTop - el.clientHeight < el.clientHeight / 2) loadMore();
      }}
    >
      <div style={{ height: total + (hasMore ? 48 : 0), position: 'relative' }}>
        {source.entries.slice(start, end).map((entry, i) => (
          <div key={entry.id} style={{ position: 'absolute', top: offsets[start + i], left: 0, right: 0, height: cardHeight }}>
            <EntryCard entry={entry} index={start + i} onOpen={() => nav.setSelectedEntryId(entry.id)} footer={renderFooter?.(entry)} />
          </div>
        ))}
        {hasMore && <ListMoreRow top={total} viewTop={view.top} viewHeight={view.height} />}
      </div>
    </div>
  );
}

function ScreenFrame({
  title,
  subtitle,
  actions,
  children,
  skeletonCount,
}: {
  title: string;
  subtitle?: string;
  actions?: ReactNode;
  children: ReactNode;
  skeletonCount: number;
}) {
  const isDbReady = useAppState((s) => s.isDbReady);
  const dbError = useAppState((s) => s.dbError);
  const initDb = useAppState((s) => s.initDb);
  return (
    <main className="velliq-screen">
      <header className="velliq-screen-head">
        <div>
          <h1>{title}</h1>
          {subtitle && <p className="velliq-screen-sub">{subtitle}</p>}
        </div>
        {actions}
      </header>
      {dbError !== null ? (
        <div role="alert" className="velliq-list-empty">
          <p className="velliq-empty-title">{dbError}</p>
          <button type="button" className="velliq-primary-button" onClick={() => void initDb()}>
            Try Again
          </button>
        </div>
      ) : !isDbReady ? (
        <div className="velliq-card-list" aria-busy="true">
          {Array.from({ length: skeletonCount }, (_, i) => (
            <div key={i} className="velliq-card-skeleton" style={{ animationDelay: `${i * 100}ms` }} />
          ))}
        </div>
      ) : (
        children
      )}
    </main>
  );
}

function ComposeButton({ label, onPress }: { label: string; onPress(): void }) {
  return (
    <button type="button" className="velliq-icon-button velliq-compose" aria-label={label} title={label} onClick={onPress}>
      <SquarePen size={20} aria-hidden />
    </button>
  );
}

function useCompose(type: 'journal' | 'note', tag: string | null) {
  const nav = useNavSelection();
  return async () => {
    const key = useSessionState.getState().masterKey;
    if (!key) return;
    try {
      const row = await createEntry(type === 'journal' ? new Date().toISOString() : null, type, key, null, tag);
      markNewEntry(row.id);
      useAppState.getState().bumpSyncVersion();
      nav.setSelectedEntryId(row.id);
    } catch (error) {
      console.error('Create entry failed:', error);
      emitToast({ type: 'error', message: 'Could not create the entry.', dedupeKey: 'create-error' });
    }
  };
}

/** The journal as a single-pane screen of cards. */
export function JournalListScreen({ syncIndicator }: { syncIndicator?: ReactNode }) {
  const source = useArchive('journal');
  const compose = useCompose('journal', null);
  return (
    <ScreenFrame
      title="Journal"
      skeletonCount={4}
      actions={
        <div className="velliq-screen-actions">
          {syncIndicator}
          <ComposeButton label="New journal entry" onPress={() => void compose()} />
        </div>
      }
    >
      <CardList source={source} cardHeight={CARD_HEIGHT} empty={['No journal entries yet', 'Tap the compose button to start']} />
    </ScreenFrame>
  );
}

/** The notes as a single-pane screen, with a bar of tag chips that filters them. */
export function NotesListScreen() {
  const nav = useNavSelection();
  const tag = nav.selectedTag;
  const all = useArchive(tag ? null : 'note');
  const tagged = useTagEntries(tag);
  const source = tag ? tagged : all;
  const { tags } = useTagIndex();
  const compose = useCompose('note', tag);
  return (
    <ScreenFrame
      title="Notes"
      subtitle={plural(source.entries.length, ' note', ' notes')}
      skeletonCount={6}
      actions={<ComposeButton label="New note" onPress={() => void compose()} />}
    >
      {tags.length > 0 && (
        <div className="velliq-tag-chip-bar" role="toolbar" aria-label="Filter by tag">
          <button
            type="button"
            className={`velliq-tag-chip${tag ? '' : ' velliq-tag-chip-on'}`}
            aria-pressed={!tag}
            onClick={() => nav.setSection('notes')}
          >
            All
          </button>
          {tags.map((t) => (
            <button
              key={t}
              type="button"
              className={`velliq-tag-chip${tag === t ? ' velliq-tag-chip-on' : ''}`}
              aria-pressed={tag === t}
              onClick={() => nav.setSelectedTag(t)}
            >
              #{t}
            </button>
          ))}
        </div>
      )}
      <CardList source={source} cardHeight={CARD_HEIGHT} empty={['No notes yet', 'Create a note to get started']} />
    </ScreenFrame>
  );
}

/** The pinned entries as a single-pane screen. */
export function PinnedListScreen() {
  const source = usePinned(true);
  return (
    <ScreenFrame title="Pinned" subtitle={plural(source.totalCount, ' entry', ' entries')} skeletonCount={3}>
      <CardList source={source} cardHeight={CARD_HEIGHT} empty={['No pinned items yet', 'Long-press a note and choose "Pin to top"']} />
    </ScreenFrame>
  );
}

/** The trash as a single-pane screen, with Restore and Delete under every card. */
export function TrashListScreen() {
  const source = useTrash();
  const { restoreEntry, deleteForever } = source;
  const footer = (entry: ListedEntry) => (
    <div className="velliq-card-actions">
      <button
        type="button"
        className="velliq-text-button"
        aria-label="Restore entry"
        onClick={() =>
          void restoreEntry(entry.id)
            .then(() => useAppState.getState().bumpSyncVersion())
            .catch((error) => {
              console.error('Restore failed:', error);
              emitToast({ type: 'error', message: 'Could not restore the entry.', dedupeKey: 'restore-error' });
            })
        }
      >
        <RotateCcw size={14} aria-hidden /> Restore
      </button>
      <button
        type="button"
        className="velliq-text-button velliq-destructive-text"
        aria-label="Delete forever"
        onClick={async () => {
          const yes = await confirm({
            title: 'Delete forever?',
            message: 'This entry will be permanently removed and cannot be recovered.',
            confirmLabel: 'Delete forever',
            destructive: true,
          });
          if (!yes) return;
          try {
            await deleteForever(entry.id);
            useAppState.getState().bumpSyncVersion();
          } catch (error) {
            console.error('Delete forever failed:', error);
            emitToast({ type: 'error', message: 'Could not delete the entry.', dedupeKey: 'delete-error' });
          }
        }}
      >
        <Trash2 size={14} aria-hidden /> Delete
      </button>
    </div>
  );
  return (
    <ScreenFrame title="Trash" subtitle={plural(source.entries.length, ' entry', ' entries')} skeletonCount={3}>
      <p className="velliq-trash-notice">Items in Trash are permanently deleted after {TRASH_RETENTION_DAYS} days.</p>
      <CardList
        source={source}
        cardHeight={TRASH_CARD_HEIGHT}
        renderFooter={footer}
        empty={['Trash is empty', 'Deleted entries will appear here']}
      />
    </ScreenFrame>
  );
}
