// The rich editor of Standard Notes keeps a note's text as editor state JSON
// (a tree of nodes under `root`). This turns that tree into Markdown.

interface EditorNode {
  type?: unknown;
  text?: unknown;
  tag?: unknown;
  format?: unknown;
  url?: unknown;
  listType?: unknown;
  checked?: unknown;
  language?: unknown;
  start?: unknown;
  children?: unknown;
}

const BOLD = 1;
const ITALIC = 2;
const STRIKE = 4;
const CODE = 16;
// Trees from a hostile file could nest arbitrarily deep; real notes stay far below this.
const MAX_DEPTH = 200;

function childrenOf(node: EditorNode): EditorNode[] {
  return Array.isArray(node.children) ? (node.children.filter((c) => c !== null && typeof c === 'object') as EditorNode[]) : [];
}

function formatText(text: string, format: number): string {
  if (text === '') return '';
  if (format & CODE) return `\`${text}\``;
  let out = text;
  if (format & BOLD) out = `**${out}**`;
  if (format & ITALIC) out = `*${out}*`;
  if (format & STRIKE) out = `~~${out}~~`;
  return out;
}

function inline(nodes: EditorNode[], depth: number): string {
  if (depth > MAX_DEPTH) return '';
  return nodes
    .map((node) => {
      switch (node.type) {
        case 'text':
        case 'code-highlight':
          return formatText(typeof node.text === 'string' ? node.text : '', typeof node.format === 'number' ? node.format : 0);
        case 'linebreak':
          return '\n';
        case 'tab':
          return '\t';
        case 'link':
        case 'autolink': {
          const label = inline(childrenOf(node), depth + 1);
          return typeof node.url === 'string' ? `[${label}](${node.url})` : label;
        }
        default:
          return typeof node.text === 'string' ? node.text : inline(childrenOf(node), depth + 1);
      }
    })
    .join('');
}

function listLines(list: EditorNode, indent: string, depth: number): string[] {
  const lines: string[] = [];
  let number = typeof list.start === 'number' ? list.start : 1;
  for (const item of childrenOf(list)) {
    const kids = childrenOf(item);
    const nested = kids.filter((k) => k.type === 'list');
    // A list item holding only a list is how the editor nests lists.
    if (nested.length > 0 && nested.length === kids.length) {
      for (const sub of nested) lines.push(...listLines(sub, `${indent}  `, depth + 1));
      continue;
    }
    const text = inline(
      kids.filter((k) => k.type !== 'list'),
      depth + 1,
    ).replace(/\n/g, ' ');
    let marker = '-';
    if (list.listType === 'number') marker = `${number++}.`;
    else if (list.listType === 'check') marker = item.checked === true ? '- [x]' : '- [ ]';
    lines.push(`${indent}${marker} ${text}`.trimEnd());
    for (const sub of nested) lines.push(...listLines(sub, `${indent}  `, depth + 1));
  }
  return lines;
}

function block(node: EditorNode, depth: number): string {
  if (depth > MAX_DEPTH) return '';
  switch (node.type) {
    case 'heading': {
      const level = typeof node.tag === 'string' && /^h[1-6]$/.test(node.tag) ? Number(node.tag[1]) : 1;
      return `${'#'.repeat(level)} ${inline(childrenOf(node), depth + 1)}`;
    }
    case 'paragraph':
      return inline(childrenOf(node), depth + 1);
    case 'quote':
      return inline(childrenOf(node), depth + 1)
        .split('\n')
        .map((line) => `> ${line}`)
        .join('\n');
    case 'code': {
      const language = typeof node.language === 'string' && /^[\w+-]{1,32}$/.test(node.language) ? node.language : '';
      const body = childrenOf(node)
        .map((c) => (c.type === 'linebreak' ? '\n' : c.type === 'tab' ? '\t' : typeof c.text === 'string' ? c.text : ''))
        .join('');
      return `\`\`\`${language}\n${body}\n\`\`\``;
    }
    case 'list':
      return listLines(node, '', depth + 1).join('\n');
    case 'horizontalrule':
      return '---';
    default: {
      const kids = childrenOf(node);
      const blocks = kids.some((k) => ['paragraph', 'heading', 'list', 'quote', 'code'].includes(String(k.type)));
      return blocks ? kids.map((k) => block(k, depth + 1)).join('\n\n') : inline(kids, depth + 1);
    }
  }
}

/**
 * Markdown for editor state JSON: headings, paragraphs, lists (bulleted,
 * numbered, check lists with their state), quotes, code blocks and links.
 * Returns null when the text is not editor state.
 */
export function superNoteToMarkdown(json: string): string | null {
  let state: unknown;
  try {
    state = JSON.parse(json);
  } catch {
    return null;
  }
  const root = (state as { root?: unknown } | null)?.root;
  if (root === null || typeof root !== 'object') return null;
  return childrenOf(root as EditorNode)
    .map((node) => block(node, 0))
    .join('\n\n')
    .trim();
}
