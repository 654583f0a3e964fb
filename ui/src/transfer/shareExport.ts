import { saveFile } from '../platform/downloads';

/** The event the desktop program sends into the page when a download has been written (or has failed). */
export const DOWNLOAD_EVENT = 'velliq-download';

/** What the desktop program reports about a finished download. */
export interface DownloadReport {
  fileName: string;
  /** Where the file was written; absent when the download failed. */
  path?: string;
  error?: string;
}

/**
 * Hands the archive to the user as a download named `fileName`. In a browser
 * the browser files it; in the desktop program the web view's download
 * handling writes it into the download folder and reports where (see
 * `onDownloadReport`). Without a page nothing happens.
 */
export function shareExportZip(bytes: Uint8Array, fileName: string): void {
  if (typeof document === 'undefined') return;
  saveFile(fileName, bytes as BlobPart, 'application/zip');
}

/** Calls `listener` for each download report from the desktop program; returns the unsubscribe function. */
export function onDownloadReport(listener: (report: DownloadReport) => void): () => void {
  const handler = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (detail === null || typeof detail !== 'object') return;
    const { fileName, path, error } = detail as Record<string, unknown>;
    if (typeof fileName !== 'string') return;
    listener({ fileName, path: typeof path === 'string' ? path : undefined, error: typeof error === 'string' ? error : undefined });
  };
  window.addEventListener(DOWNLOAD_EVENT, handler);
  return () => window.removeEventListener(DOWNLOAD_EVENT, handler);
}
