import fontsStylesheetUrl from './bundledFonts.css?url';
import { BRAND_STYLE } from './brandStyle';
import { installScrollIndicator } from './scrollIndicator';

export const PAGE_TITLE = 'Velliq - private journal & notes';
export const PAGE_DESCRIPTION = 'Velliq is a zero-knowledge journal & notes app. End-to-end encrypted, offline-first, cross-platform.';

/** The address of the bundled font stylesheet (served from the program's own origin). */
export const FONTS_STYLESHEET_URL: string = fontsStylesheetUrl;

const NO_SELECT_STYLE = `
body, body * { -webkit-user-select: none; user-select: none; }
input, textarea, [contenteditable], [contenteditable] * { -webkit-user-select: text; user-select: text; }
`;

/** What the page set-up needs from the rest of the program. */
export interface PageSetupOptions {
  /** True inside the desktop program. */
  nativeHost: boolean;
  /** Flips the search palette (Ctrl/Cmd+K). */
  toggleSearch(): void;
}

type GuardFlag = '__velliqPageSetUp' | '__velliqScrollListener' | '__velliqContextMenuListener' | '__velliqSearchHotkey';
type GuardedWindow = Window & Partial<Record<GuardFlag, true>>;

/** Runs `install` once per page for the named flag. */
function once(flag: GuardFlag, install: () => void): void {
  const w = window as GuardedWindow;
  if (w[flag]) return;
  w[flag] = true;
  install();
}

const DROPPED_WARNINGS = ['props.pointerEvents is deprecated', 'Image: style.tintColor is deprecated'];

function filterConsoleWarnings(): void {
  const original = console.warn.bind(console);
  console.warn = (...args: unknown[]) => {
    const first = args[0];
    if (typeof first === 'string' && DROPPED_WARNINGS.some((w) => first.includes(w))) return;
    original(...args);
  };
}

function addStyle(id: string, css: string): void {
  if (document.getElementById(id)) return;
  const style = document.createElement('style');
  style.id = id;
  style.textContent = css;
  document.head.appendChild(style);
}

function addLink(attributes: Record<string, string>): HTMLLinkElement {
  const link = document.createElement('link');
  for (const [name, value] of Object.entries(attributes)) link.setAttribute(name, value);
  document.head.appendChild(link);
  return link;
}

function addMeta(attributes: Record<string, string>): void {
  const meta = document.createElement('meta');
  for (const [name, value] of Object.entries(attributes)) meta.setAttribute(name, value);
  document.head.appendChild(meta);
}

function installBrandHead(): void {
  if (document.getElementById('velliq-brand-head')) return;
  document.title = PAGE_TITLE;
  addLink({ rel: 'icon', type: 'image/svg+xml', href: '/brand-assets/velliq-icon.svg' });
  addLink({ rel: 'icon', type: 'image/png', sizes: '32x32', href: '/brand-assets/favicons/favicon-32.png' });
  addLink({ rel: 'icon', type: 'image/png', sizes: '16x16', href: '/brand-assets/favicons/favicon-16.png' });
  addLink({ rel: 'apple-touch-icon', sizes: '180x180', href: '/brand-assets/favicons/apple-touch-icon-180.png' });
  addLink({ rel: 'manifest', href: '/brand-assets/site.webmanifest' });
  // The fonts come from the program's own origin, so there is nothing to pre-connect to.
  if (!document.getElementById('velliq-fonts')) {
    addLink({ id: 'velliq-fonts', rel: 'stylesheet', href: FONTS_STYLESHEET_URL });
  }
  addMeta({ name: 'theme-color', content: '#F4EAD9', media: '(prefers-color-scheme: light)' });
  addMeta({ name: 'theme-color', content: '#1A130C', media: '(prefers-color-scheme: dark)' });
  addMeta({ name: 'description', content: PAGE_DESCRIPTION });
  addStyle('velliq-brand-head', BRAND_STYLE);
}

function suppressWebViewContextMenu(): void {
  // Runs after every other handler (bubble phase on window), so a component
  // that opens its own menu has already cancelled the event and is left alone.
  window.addEventListener('contextmenu', (event) => {
    if (!event.defaultPrevented) event.preventDefault();
  });
}

function installSearchHotkey(toggleSearch: () => void): void {
  window.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 'k') {
      event.preventDefault();
      toggleSearch();
    }
  });
}

/**
 * Prepares the document once per page: console filter, scroll indicator,
 * no-select style, brand head (title, icons, manifest, fonts, theme colours,
 * brand variables), the web view's context menu off inside the desktop
 * program, and the Ctrl/Cmd+K search hotkey. A second call changes nothing.
 */
export function setUpPage(options: PageSetupOptions): void {
  once('__velliqPageSetUp', () => {
    filterConsoleWarnings();
    once('__velliqScrollListener', () => installScrollIndicator(window));
    addStyle('velliq-no-select', NO_SELECT_STYLE);
    installBrandHead();
    if (options.nativeHost) once('__velliqContextMenuListener', suppressWebViewContextMenu);
    once('__velliqSearchHotkey', () => installSearchHotkey(options.toggleSearch));
  });
}
