/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Backend base URL, fixed at build time (default: the local server). */
  readonly VELLIQ_BACKEND_URL: string;
  /** The backend project's publishable key; public, identifies the project. */
  readonly VELLIQ_PUBLISHABLE_KEY: string;
  /** The product web site, https with no path. */
  readonly VELLIQ_SITE_URL: string;
}
