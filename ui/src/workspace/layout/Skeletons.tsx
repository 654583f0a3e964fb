import type { CSSProperties } from 'react';

/** A grey block pulsing between 0.4 and 0.85 opacity, starting after its delay so rows ripple. */
export function Skeleton({
  width,
  height,
  radius = 6,
  delay = 0,
  style,
}: {
  width: number | string;
  height: number;
  radius?: number;
  delay?: number;
  style?: CSSProperties;
}) {
  return <div className="velliq-skeleton" style={{ width, height, borderRadius: radius, animationDelay: `${delay}ms`, ...style }} />;
}

/** A journal entry card placeholder. */
export function SkeletonEntryCard({ delay = 0 }: { delay?: number }) {
  return (
    <div className="velliq-skeleton-card">
      <Skeleton width="40%" height={12} delay={delay} />
      <Skeleton width="85%" height={14} delay={delay} />
      <Skeleton width="70%" height={14} delay={delay} />
    </div>
  );
}

/** A note list row placeholder. */
export function SkeletonNoteListItem({ delay = 0 }: { delay?: number }) {
  return (
    <div className="velliq-skeleton-row">
      <Skeleton width={20} height={20} radius={6} delay={delay} />
      <div style={{ flex: 1, display: 'grid', gap: 6 }}>
        <Skeleton width="75%" height={12} delay={delay} />
        <Skeleton width="50%" height={10} delay={delay} />
      </div>
    </div>
  );
}

/** The editor placeholder: a title bar and three paragraphs, at most 900 px wide. */
export function SkeletonEditor() {
  const paragraph = (base: number) => (
    <div style={{ display: 'grid', gap: 8 }}>
      {[96, 90, 72].map((w, i) => (
        <Skeleton key={i} width={`${w}%`} height={12} delay={base + i * 60} />
      ))}
    </div>
  );
  return (
    <div className="velliq-skeleton-editor">
      <Skeleton width="55%" height={26} />
      {paragraph(80)}
      {paragraph(260)}
      {paragraph(440)}
    </div>
  );
}

/** A list placeholder: four entry cards by default, note rows, or the editor. */
export function SkeletonList({ kind = 'cards' }: { kind?: 'cards' | 'notes' | 'editor' }) {
  if (kind === 'editor') return <SkeletonEditor />;
  if (kind === 'notes')
    return (
      <>
        {Array.from({ length: 6 }, (_, i) => (
          <SkeletonNoteListItem key={i} delay={i * 80} />
        ))}
      </>
    );
  return (
    <>
      {Array.from({ length: 4 }, (_, i) => (
        <SkeletonEntryCard key={i} delay={i * 100} />
      ))}
    </>
  );
}

/** The wide presentation while the database opens. */
export function SkeletonWebLayout() {
  return (
    <div className="velliq-web-layout" aria-busy="true" aria-label="Loading your entries">
      <div className="velliq-skeleton-pane" style={{ width: 240 }}>
        {Array.from({ length: 6 }, (_, i) => (
          <Skeleton key={i} width="80%" height={14} delay={i * 70} />
        ))}
      </div>
      <div className="velliq-skeleton-line" />
      <div className="velliq-skeleton-pane" style={{ width: 320 }}>
        {Array.from({ length: 8 }, (_, i) => (
          <SkeletonNoteListItem key={i} delay={i * 60} />
        ))}
      </div>
      <div className="velliq-skeleton-line" />
      <div style={{ flex: 1 }}>
        <SkeletonEditor />
      </div>
    </div>
  );
}
