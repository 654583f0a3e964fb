import { naturalCompare } from './naturalCompare';

/** One folder of the tag tree: `fullPath` is the whole path, `name` its last segment. */
export interface TagTreeNode {
  name: string;
  fullPath: string;
  children: TagTreeNode[];
}

/** "name" keeps natural order; "custom" follows the user's order map. */
export type TagSortMode = 'name' | 'custom';

/** Parent path ("" for the top level) to child names in the user's order. */
export type TagOrderMap = ReadonlyMap<string, readonly string[]> | Readonly<Record<string, readonly string[]>>;

/**
 * Builds the tag tree from a list of paths. Every prefix of a path is a node,
 * even when no entry carries that prefix itself (b/c gives b with child c).
 * Siblings appear in natural order of the full paths.
 */
export function buildTagTree(paths: readonly string[]): TagTreeNode[] {
  const roots: TagTreeNode[] = [];
  const byPath = new Map<string, TagTreeNode>();
  for (const path of [...paths].sort(naturalCompare)) {
    const segments = path.split('/');
    let parent: TagTreeNode | undefined;
    for (let i = 1; i <= segments.length; i++) {
      const fullPath = segments.slice(0, i).join('/');
      let node = byPath.get(fullPath);
      if (!node) {
        node = { name: segments[i - 1], fullPath, children: [] };
        byPath.set(fullPath, node);
        (parent ? parent.children : roots).push(node);
      }
      parent = node;
    }
  }
  return roots;
}

/**
 * Orders a tag tree for display. Mode "name" returns the tree as built.
 * Mode "custom" returns a new tree where each sibling list follows the order
 * map's list for its parent path; names missing from the list come after all
 * listed ones, and ties fall back to natural order. The input is not changed.
 */
export function sortTagTree(roots: readonly TagTreeNode[], mode: TagSortMode, order: TagOrderMap): TagTreeNode[] {
  if (mode !== 'custom') return [...roots];
  return sortSiblings(roots, '', order);
}

function sortSiblings(nodes: readonly TagTreeNode[], parentPath: string, order: TagOrderMap): TagTreeNode[] {
  const listed = orderFor(order, parentPath);
  const rank = (name: string) => {
    const i = listed.indexOf(name);
    return i === -1 ? Number.POSITIVE_INFINITY : i;
  };
  return [...nodes]
    .sort((a, b) => {
      const ra = rank(a.name);
      const rb = rank(b.name);
      if (ra !== rb) return ra < rb ? -1 : 1;
      return naturalCompare(a.name, b.name);
    })
    .map((n) => ({ ...n, children: sortSiblings(n.children, n.fullPath, order) }));
}

function orderFor(order: TagOrderMap, parentPath: string): readonly string[] {
  if (order instanceof Map) return order.get(parentPath) ?? [];
  return (order as Readonly<Record<string, readonly string[]>>)[parentPath] ?? [];
}
