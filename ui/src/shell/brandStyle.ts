/**
 * The brand style element: colour and font variables on the document root
 * (light, and dark under a dark system scheme or once the theme provider has
 * written data-velliq-theme), the page's base typography, and the thin
 * scroll bars shown only in the application chrome. A scroller's thumb shows
 * while that element carries the scrolling class (see scrollIndicator.ts); the
 * rules key on the element itself, so marking it restyles nothing else.
 */

const LIGHT = `
  --velliq-bg: #f4ead9;
  --velliq-surface: #fffbf1;
  --velliq-ink: #2a1f14;
  --velliq-accent: #d97742;
  --velliq-border: #e7d9c0;
  --velliq-muted: #9b8a75;
  --velliq-on-accent: #ffffff;
  --velliq-destructive: #ce5e4d;
  --velliq-synced: #5b8f63;
  --velliq-thumb: rgba(42, 31, 20, 0.26);
  --velliq-thumb-hover: rgba(42, 31, 20, 0.46);
  color-scheme: light;`;

const DARK = `
  --velliq-bg: #1a130c;
  --velliq-surface: #2a1f14;
  --velliq-ink: #f4ead9;
  --velliq-accent: #f6c95a;
  --velliq-border: #3a2c1e;
  --velliq-muted: #8e7e68;
  --velliq-on-accent: #1a130c;
  --velliq-destructive: #e58b7a;
  --velliq-synced: #86be8e;
  --velliq-thumb: rgba(244, 234, 217, 0.32);
  --velliq-thumb-hover: rgba(244, 234, 217, 0.52);
  color-scheme: dark;`;

const PRODUCT_STACK = 'var(--velliq-font-product, Lexend), system-ui, -apple-system, sans-serif';
const MONO_STACK = "var(--velliq-font-mono, 'JetBrains Mono'), ui-monospace, monospace";

export const BRAND_STYLE = `
:root {
  --velliq-font-product: Lexend;
  --velliq-font-editor: Lexend;
  --velliq-font-mono: 'JetBrains Mono';
  --velliq-editor-size: 17px;${LIGHT}
}
@media (prefers-color-scheme: dark) {
  :root {${DARK}
  }
}
body[data-velliq-theme="light"] {${LIGHT}
}
body[data-velliq-theme="dark"] {${DARK}
}
html, body {
  margin: 0;
  min-height: 100%;
  background: var(--velliq-bg);
  color: var(--velliq-ink);
  font-family: ${PRODUCT_STACK};
}
button, input, textarea, select { font-family: inherit; color: inherit; }
code, kbd, samp, pre, .cm-editor .cm-line code, .cm-gutters, .cm-codeblock {
  font-family: ${MONO_STACK};
}
body.velliq-app-chrome * { scrollbar-width: thin; scrollbar-color: transparent transparent; }
body.velliq-app-chrome .velliq-scrolling { scrollbar-color: var(--velliq-thumb) transparent; }
body.velliq-app-chrome *:hover { scrollbar-color: var(--velliq-thumb-hover) transparent; }
body.velliq-app-chrome ::-webkit-scrollbar { width: 6px; height: 6px; background: transparent; }
body.velliq-app-chrome ::-webkit-scrollbar-track { background: transparent; }
body.velliq-app-chrome ::-webkit-scrollbar-button { display: none; width: 0; height: 0; }
body.velliq-app-chrome ::-webkit-scrollbar-thumb { background: transparent; border-radius: 3px; }
body.velliq-app-chrome .velliq-scrolling::-webkit-scrollbar-thumb { background: var(--velliq-thumb); }
body.velliq-app-chrome ::-webkit-scrollbar-thumb:hover { background: var(--velliq-thumb-hover); }
`;
