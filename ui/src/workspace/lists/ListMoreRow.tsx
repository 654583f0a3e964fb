import { LoaderCircle } from 'lucide-react';

/** Where the row sits in its list's scrolled content, and the part of the content in view. */
export interface ListMoreRowProps {
  top: number;
  viewTop: number;
  viewHeight: number;
}

/**
 * The row under a list that has more entries to load. Its spinner exists
 * only while the row is in view: an endless animation out of sight still
 * asks for a frame every vsync, so a long list left alone would keep the
 * page drawing (and, without compositing, repainting) forever.
 */
export function ListMoreRow({ top, viewTop, viewHeight }: ListMoreRowProps) {
  const inView = top < viewTop + viewHeight;
  return (
    <div className="velliq-list-more" style={{ position: 'absolute', top, left: 0, right: 0, height: 48 }}>
      {inView && <LoaderCircle className="velliq-spin" size={18} aria-label="Loading more" />}
    </div>
  );
}
