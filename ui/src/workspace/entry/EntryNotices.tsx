/** The editor-shaped placeholder shown while an entry loads: a title bar and three paragraphs of bars. */
export function EditorSkeleton() {
  const paragraphs = [
    [92, 86, 60],
    [88, 94, 72, 40],
    [90, 66],
  ];
  let delay = 0;
  return (
    <div className="velliq-editor-skeleton" aria-busy="true" aria-label="Loading entry">
      <div className="velliq-skeleton-bar velliq-skeleton-title" style={{ width: '55%' }} />
      {paragraphs.map((bars, p) => (
        <div key={p} className="velliq-skeleton-paragraph">
          {bars.map((width, b) => (
            <div key={b} className="velliq-skeleton-bar" style={{ width: `${width}%`, animationDelay: `${(delay += 70)}ms` }} />
          ))}
        </div>
      ))}
    </div>
  );
}

/** The text shown for an entry whose stored text cannot be decrypted. */
export const UNREADABLE_MESSAGE =
  "This entry can't be decrypted with your key. It is shown read-only, and nothing you do here is saved over the stored text.";

/** The text shown above an entry whose versions on two devices disagree. */
export const CONFLICT_MESSAGE = 'This entry was changed on another device too. It stays read-only until the two versions are reconciled.';

/** A notice band above the editor. */
export function EntryNotice({ kind, children }: { kind: 'unreadable' | 'conflict'; children: string }) {
  return (
    <div className="velliq-entry-notice" role="status" data-notice={kind}>
      {children}
    </div>
  );
}
