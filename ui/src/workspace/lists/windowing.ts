/**
 * Which items of a tall list are drawn: those overlapping the visible band
 * plus `overscan` on either side. Offsets are the running sums of item heights.
 */
export function visibleRange(
  offsets: readonly number[],
  viewTop: number,
  viewHeight: number,
  overscan = 6,
): { start: number; end: number } {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  // First item whose bottom is below the top of the view.
  let lo = 0;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= viewTop) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < count && offsets[end] < viewTop + viewHeight) end += 1;
  return { start: Math.max(0, lo - overscan), end: Math.min(count, end + overscan) };
}

/** Running sums of heights: offsets[i] is the top of item i, the last value the total height. */
export function runningOffsets(heights: readonly number[]): number[] {
  const offsets = new Array<number>(heights.length + 1);
  offsets[0] = 0;
  for (let i = 0; i < heights.length; i++) offsets[i + 1] = offsets[i] + heights[i];
  return offsets;
}
