import { describe, expect, it } from 'vitest';
import { buildTagTree, sortTagTree, type TagTreeNode } from './tagTree';

// "a[b,c]" style outline of a tree, which makes expected shapes readable.
function outline(nodes: TagTreeNode[]): string {
  return nodes.map((n) => n.name + (n.children.length ? `[${outline(n.children)}]` : '')).join(',');
}

describe('buildTagTree', () => {
  it.each([
    ['prefixes without entries become nodes', ['b/c', 'a'], 'a,b[c]'],
    ['natural order at every level', ['x/v10', 'x/v9', 'X2', 'x'], 'x[v9,v10],X2'],
    ['deep paths share nodes', ['a/b/c', 'a/b', 'a/d'], 'a[b[c],d]'],
    ['duplicates give one node', ['a', 'a'], 'a'],
    ['nothing', [], ''],
  ])('%s', (_name, paths, shape) => {
    expect(outline(buildTagTree(paths))).toBe(shape);
  });

  it('records full paths', () => {
    const [a] = buildTagTree(['a/b/c']);
    expect([a.fullPath, a.children[0].fullPath, a.children[0].children[0].fullPath]).toEqual(['a', 'a/b', 'a/b/c']);
  });
});

describe('sortTagTree', () => {
  const tree = buildTagTree(['alpha', 'beta/x', 'beta/y', 'beta/z', 'gamma', 'delta']);

  it.each([
    ['name mode keeps natural order', 'name', { '': ['gamma'] }, 'alpha,beta[x,y,z],delta,gamma'],
    ['custom order with unlisted names after, in natural order', 'custom', { '': ['gamma', 'beta'] }, 'gamma,beta[x,y,z],alpha,delta'],
    ['children follow their parent path', 'custom', { beta: ['z', 'x'] }, 'alpha,beta[z,x,y],delta,gamma'],
    ['names of other parents do not apply', 'custom', { '': ['x'], alpha: ['beta'] }, 'alpha,beta[x,y,z],delta,gamma'],
    ['empty map in custom mode is natural order', 'custom', {}, 'alpha,beta[x,y,z],delta,gamma'],
  ] as const)('%s', (_name, mode, order, shape) => {
    expect(outline(sortTagTree(tree, mode, order))).toBe(shape);
  });

  it('accepts a Map and leaves the input tree unchanged', () => {
    const sorted = sortTagTree(
      tree,
      'custom',
      new Map([
        ['', ['delta']],
        ['beta', ['y']],
      ]),
    );
    expect(outline(sorted)).toBe('delta,alpha,beta[y,x,z],gamma');
    expect(outline(tree)).toBe('alpha,beta[x,y,z],delta,gamma');
  });
});
