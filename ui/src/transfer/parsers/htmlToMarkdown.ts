// HTML to Markdown for the HTML and ENEX parsers. The markup is parsed by
// domino, a DOM written in plain script: it never runs scripts, never fetches
// images or styles and works inside a worker, where the page's own HTML parser
// does not exist. Only text and safe links come out; attributes (including
// event handlers) never reach the Markdown.
import domino from '@mixmark-io/domino';
import TurndownService from 'turndown';
import { ParseFailure } from '../importTypes';

/**
 * The deepest element nesting a page or note may have. Real exports stay far
 * below it; the converter walks the tree recursively, so a hostile file
 * nested thousands deep would otherwise exhaust the stack or stall the worker.
 */
export const MAX_MARKUP_DEPTH = 400;

const SAFE_LINK = /^(?:https?:|mailto:|#|[^:]*$)/i;

/** A converter set to "#" headings, fenced code and "-" bullets, that drops active and embedded content. */
export function createConverter(): TurndownService {
  const service = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-' });
  service.remove(['script', 'style', 'noscript', 'template', 'iframe', 'object', 'embed', 'head', 'title', 'meta', 'link'] as never);
  // One space after the marker, as people write lists (the converter's default is three).
  service.addRule('listItems', {
    filter: 'li',
    replacement: (content, node) => {
      const parent = node.parentNode as Element | null;
      let prefix = '- ';
      if (parent?.nodeName === 'OL') {
        const start = Number(parent.getAttribute('start') ?? '1');
        prefix = `${(Number.isFinite(start) ? start : 1) + Array.prototype.indexOf.call(parent.children, node)}. `;
      }
      const body = content
        .replace(/^\n+/, '')
        .replace(/\n+$/, '\n')
        .replace(/\n/gm, `\n${' '.repeat(prefix.length)}`);
      return prefix + body + (node.nextSibling && !/\n$/.test(body) ? '\n' : '');
    },
  });
  service.addRule('safeLinks', {
    filter: (node) => node.nodeName === 'A' && node.getAttribute('href') !== null,
    replacement: (content, node) => {
      const href = (node as Element).getAttribute('href')!.trim();
      if (!SAFE_LINK.test(href) || content.trim() === '') return content;
      return `[${content}](${href.replace(/[()\s]/g, encodeURIComponent)})`;
    },
  });
  service.addRule('safeImages', {
    filter: 'img',
    replacement: (_content, node) => {
      const src = ((node as Element).getAttribute('src') ?? '').trim();
      const alt = ((node as Element).getAttribute('alt') ?? '').replace(/[[\]\n]/g, ' ').trim();
      if (!/^https?:/i.test(src)) return '`[image (not imported)]`';
      return `![${alt}](${src.replace(/[()\s]/g, encodeURIComponent)})`;
    },
  });
  // Checklists of newer Evernote versions: a list styled "--en-todo:true" whose items carry "--en-checked".
  service.addRule('styledChecklist', {
    filter: (node) =>
      node.nodeName === 'LI' && /--en-todo\s*:\s*true/i.test((node.parentNode as Element | null)?.getAttribute?.('style') ?? ''),
    replacement: (content, node) => {
      const checked = /--en-checked\s*:\s*true/i.test((node as Element).getAttribute('style') ?? '');
      const text = content.replace(/^\n+/, '').replace(/\n+$/, '').replace(/\n/g, '\n    ');
      return `${checked ? '- [x] ' : '- [ ] '}${text}${node.nextSibling ? '\n' : ''}`;
    },
  });
  return service;
}

/** The body of the HTML as a DOM node that the converter can take. */
export function parseHtmlBody(html: string): Node {
  const document = domino.createDocument(html, true);
  return document.body as unknown as Node;
}

/** True when some element below `root` sits more than `limit` levels down; walks without recursion. */
export function nestedDeeperThan(root: Node, limit: number): boolean {
  let node: Node | null = root.firstChild;
  let depth = 1;
  while (node) {
    if (depth > limit) return true;
    if (node.firstChild) {
      node = node.firstChild;
      depth++;
      continue;
    }
    let current: Node = node;
    while (!current.nextSibling) {
      const parent: Node | null = current.parentNode;
      depth--;
      if (!parent || parent === root) return false;
      current = parent;
    }
    node = current.nextSibling;
  }
  return false;
}

/**
 * Markdown for a piece of HTML, through the given converter. Markup nested
 * deeper than MAX_MARKUP_DEPTH is refused with the skip reason
 * "too_deeply_nested" before any conversion runs.
 */
export function htmlToMarkdown(service: TurndownService, html: string): string {
  const body = parseHtmlBody(html);
  if (nestedDeeperThan(body, MAX_MARKUP_DEPTH)) {
    throw new ParseFailure(`markup nested deeper than ${MAX_MARKUP_DEPTH} levels`, 'too_deeply_nested');
  }
  return service.turndown(body as HTMLElement);
}
