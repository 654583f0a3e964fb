import { parseNavLocation } from '../layout/navSelection';
import { archiveReader, pinnedReader, tagReader, trashReader, type PagedReader } from './listSources';

/**
 * The reader of the list a start at this address shows, the same one the
 * list builds when it mounts. An address outside the workspace (the welcome
 * screen, a sign-in screen) leads a signed-in user with the key to the
 * journal, and Settings shows the journal in its list pane.
 */
export function startListReader(pathname: string, search: string, sortKey: string, sortDir: string): PagedReader {
  const place = parseNavLocation(pathname, search);
  switch (place.section) {
    case 'notes':
      return place.selectedTag ? tagReader(place.selectedTag, sortKey, sortDir, 0) : archiveReader('note', sortKey, sortDir);
    case 'pinned':
      return pinnedReader(true);
    case 'trash':
      return trashReader;
    default:
      return archiveReader('journal', sortKey, sortDir);
  }
}
