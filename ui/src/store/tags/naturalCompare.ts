// One collator for the whole program: creating an Intl.Collator per call is
// far slower than comparing, and tag trees compare thousands of names.
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/**
 * Orders two texts the way people read names: the locale's order, digit runs
 * compared as numbers ("a9" before "a10"), letters compared without regard to
 * case or accents ("Work" equals "work", "café" equals "cafe").
 * Returns a negative number, zero or a positive number.
 */
export function naturalCompare(a: string, b: string): number {
  return collator.compare(a, b);
}
