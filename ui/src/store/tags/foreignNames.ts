/**
 * Turns any text (a folder name, another program's tag) into text that fits
 * one tag segment: accents split off and dropped, white space to "-", other
 * characters outside ASCII letters, digits, "_", "-" and "/" removed, runs of
 * "-" collapsed, and "-" and "/" stripped from both ends. May return "".
 */
export function slugifyTag(text: string): string {
  return text
    .normalize('NFKD')
    .replace(/\s+/g, '-')
    .replace(/[^a-zA-Z0-9_/-]/g, '')
    .replace(/-+/g, '-')
    .replace(/^[-/]+|[-/]+$/g, '');
}

/**
 * Turns a folder path into a tag path: each non-empty folder name slugified
 * (with any "/" left in it removed), empty results dropped, the rest joined
 * with "/". Null when nothing usable remains.
 */
export function pathToTag(folderPath: string | null | undefined): string | null {
  if (!folderPath) return null;
  const parts = folderPath
    .split('/')
    .filter((p) => p !== '')
    .map((p) => slugifyTag(p).replace(/\//g, ''))
    .filter((p) => p !== '');
  return parts.length ? parts.join('/') : null;
}
