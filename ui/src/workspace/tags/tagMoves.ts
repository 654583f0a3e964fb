import type { TagTreeNode } from '../../store/tags';

/**
 * The sibling names of a displayed tree level after moving one tag by one
 * place, with the parent path they belong to; null when the path is not in
 * the tree or the move would leave the list.
 */
export function movedSiblings(tree: readonly TagTreeNode[], path: string, step: -1 | 1): { parent: string; names: string[] } | null {
  const segments = path.split('/');
  let level: readonly TagTreeNode[] = tree;
  for (let depth = 0; depth < segments.length - 1; depth++) {
    const node = level.find((n) => n.name === segments[depth]);
    if (!node) return null;
    level = node.children;
  }
  const index = level.findIndex((n) => n.fullPath === path);
  const target = index + step;
  if (index === -1 || target < 0 || target >= level.length) return null;
  const names = level.map((n) => n.name);
  const [moved] = names.splice(index, 1);
  names.splice(target, 0, moved);
  return { parent: segments.slice(0, -1).join('/'), names };
}

/** Where a tag sits among its displayed siblings: first and last flags for the menu's move items. */
export function siblingPlace(tree: readonly TagTreeNode[], path: string): { first: boolean; last: boolean } {
  return { first: movedSiblings(tree, path, -1) === null, last: movedSiblings(tree, path, 1) === null };
}

/** "Updates 3 notes." / "Updates 1 note." / "No notes are currently using this tag." */
export function renameImpactText(count: number): string {
  if (count <= 0) return 'No notes are currently using this tag.';
  return `Updates ${count} ${count === 1 ? 'note' : 'notes'}.`;
}
