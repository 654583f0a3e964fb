import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { Book, FileText, Search } from 'lucide-react';
import { extractNoteSubtitle } from '../../store/titles';
import { getEntryById, readEntryContent } from '../../store/entries';
import { searchIndex, type SearchIndex, type SearchResult } from './searchIndex';

/** What the palette uses of the search index. */
export type PaletteIndex = Pick<SearchIndex, 'subscribe' | 'getStatus' | 'isReady' | 'isBuilding' | 'build' | 'query'>;
import './searchPalette.css';

/** What the palette needs from the rest of the program. */
export interface SearchPaletteProps {
  open: boolean;
  onClose(): void;
  masterKey: Uint8Array | null;
  dbReady: boolean;
  /** The stored-entries change counter: a change runs the query again. */
  syncVersion: number;
  /** The index to use; the program's own by default. */
  index?: PaletteIndex;
}

const PREVIEW_LENGTH = 140;

/** The preview line of a result: the entry's subtitle, cut to 140 characters. */
export function previewOf(text: string): string {
  const subtitle = extractNoteSubtitle(text);
  return subtitle.length > PREVIEW_LENGTH ? `${subtitle.slice(0, PREVIEW_LENGTH)}…` : subtitle;
}

/** The address that opens an entry in its section, selected. */
export function entryAddress(result: Pick<SearchResult, 'id' | 'entryType'>): string {
  const section = result.entryType === 'journal' ? 'journal' : 'notes';
  return `/${section}?id=${encodeURIComponent(result.id)}`;
}

/**
 * The search palette: a modal with one text field and a ranked result list.
 * Mounted once at the root and shown while `open`; choosing a result opens
 * the entry in its section. Its state lives from opening to closing.
 */
export function SearchPalette(props: SearchPaletteProps) {
  if (!props.open) return null;
  return <OpenPalette {...props} />;
}

function OpenPalette({ onClose, masterKey, dbReady, syncVersion, index = searchIndex }: SearchPaletteProps) {
  const navigate = useNavigate();
  const status = useSyncExternalStore(index.subscribe, index.getStatus);
  const [text, setText] = useState('');
  const [results, setResults] = useState<SearchResult[]>([]);
  const [highlight, setHighlight] = useState(0);
  const [previews, setPreviews] = useState<Record<string, string>>({});
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const requested = useRef(new Set<string>());

  useEffect(() => {
    // Focused at once, so a key pressed right after opening (Escape, a first
    // letter) reaches the palette even when the next frame is late; and again
    // after that frame, should the opening key's own handling move focus.
    inputRef.current?.focus();
    const frame = requestAnimationFrame(() => inputRef.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);

  // The first opening with a key builds the index; a build already under way is just shown.
  useEffect(() => {
    if (!dbReady || !masterKey || index.isReady() || index.isBuilding()) return;
    index.build(masterKey).catch((error) => console.error('search build failed:', error));
  }, [dbReady, masterKey, index]);

  const openResult = (result: SearchResult | undefined) => {
    if (!result) return;
    onClose();
    navigate(entryAddress(result));
  };
  const openResultRef = useRef(openResult);
  openResultRef.current = openResult;

  // Every change of the text, of the stored entries or of the index asks
  // again. Answers come back asynchronously: only the newest question's
  // answer is shown (a newer question or closing the palette drops the one
  // before), so a slow answer to older text never replaces it.
  const answeredText = useRef<string | null>(null);
  // Enter pressed before the answer to the current text arrived opens that answer's top row.
  const openWhenAnswered = useRef(false);
  const lastText = useRef(text);
  useEffect(() => {
    if (lastText.current !== text) {
      lastText.current = text;
      setHighlight(0);
    }
    let superseded = false;
    index.query(text).then(
      (next) => {
        if (superseded) return;
        const sameText = answeredText.current === text;
        answeredText.current = text;
        setResults(next);
        setHighlight((h) => (sameText ? Math.min(h, Math.max(0, next.length - 1)) : 0));
        if (openWhenAnswered.current) {
          openWhenAnswered.current = false;
          if (next.length > 0) openResultRef.current(next[0]);
        }
      },
      (error) => console.error('search query failed:', error),
    );
    return () => {
      superseded = true;
    };
  }, [text, syncVersion, status.revision, index]);

  // Previews are read once per palette opening, only for results on screen.
  useEffect(() => {
    if (!masterKey) return;
    const wanted = results.filter((r) => !requested.current.has(r.id));
    for (const result of wanted) {
      requested.current.add(result.id);
      void loadPreview(result.id, masterKey).then((preview) => setPreviews((p) => ({ ...p, [result.id]: preview })));
    }
  }, [results, masterKey]);

  useEffect(() => {
    listRef.current?.querySelector(`[data-index="${highlight}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [highlight]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (answeredText.current === text) openResult(results[highlight]);
      else openWhenAnswered.current = true;
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      setHighlight((h) => Math.min(h + 1, Math.max(0, results.length - 1)));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    }
  };

  const blank = text.trim() === '';
  const building = status.building && !status.ready;
  let state: string | null = null;
  if (!masterKey) state = 'Sign in to search.';
  else if (building && (blank || results.length === 0)) state = 'Indexing notes…';
  else if (blank) state = '';
  else if (results.length === 0) state = 'No results.';

  return (
    <div className="velliq-search-layer">
      <div className="velliq-search-backdrop" role="button" aria-label="Close search" tabIndex={-1} onClick={onClose} />
      <div className="velliq-search-dialog" role="dialog" aria-modal="true" aria-label="Search">
        <div className="velliq-search-field">
          <Search size={18} aria-hidden="true" />
          <input
            ref={inputRef}
            type="text"
            value={text}
            placeholder="Type to search..."
            aria-label="Search notes"
            aria-controls="velliq-search-results"
            aria-activedescendant={state === null && results[highlight] ? `velliq-search-result-${highlight}` : undefined}
            autoComplete="off"
            spellCheck={false}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={onKeyDown}
          />
        </div>
        <div className="velliq-search-divider" />
        {state === null && building && (
          // Above the list, where it is seen without scrolling.
          <div className="velliq-search-partial" role="status">
            Still indexing ({status.indexed} of {status.total}): more results may follow.
          </div>
        )}
        {state !== null ? (
          <div className="velliq-search-state" role="status" data-state={state === '' ? 'blank' : state}>
            {state}
          </div>
        ) : (
          <div className="velliq-search-results" id="velliq-search-results" role="listbox" ref={listRef}>
            {results.map((result, i) => (
              <ResultRow
                key={result.id}
                result={result}
                position={i}
                preview={previews[result.id] ?? ''}
                highlighted={i === highlight}
                onHover={() => setHighlight(i)}
                onOpen={() => openResult(result)}
              />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

async function loadPreview(id: string, key: Uint8Array): Promise<string> {
  try {
    const row = await getEntryById(id);
    return row ? previewOf(readEntryContent(row, key)) : '';
  } catch {
    return '';
  }
}

interface ResultRowProps {
  result: SearchResult;
  position: number;
  preview: string;
  highlighted: boolean;
  onHover(): void;
  onOpen(): void;
}

function ResultRow({ result, position, preview, highlighted, onHover, onOpen }: ResultRowProps) {
  const title = result.title || 'Untitled';
  const journal = result.entryType === 'journal';
  const Icon = journal ? Book : FileText;
  return (
    <div
      id={`velliq-search-result-${position}`}
      className="velliq-search-row"
      role="option"
      aria-selected={highlighted}
      aria-label={`Open ${title}`}
      data-index={position}
      data-entry-id={result.id}
      onMouseMove={highlighted ? undefined : onHover}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onOpen}
    >
      <Icon size={18} aria-hidden="true" className="velliq-search-row-icon" />
      <div className="velliq-search-row-text">
        <div className="velliq-search-row-title">{title}</div>
        <div className="velliq-search-row-preview">{preview}</div>
      </div>
      <span className="velliq-search-badge">{journal ? 'Journal' : 'Notes'}</span>
    </div>
  );
}
