/**
 * The workspace's code: loaded once for the page, and fetched ahead of its
 * first use on a signed-in start. Fetching ahead (modulepreload) only brings
 * the files in: nothing of the workspace runs before the first load asks for
 * it, so the session restore and the cipher's start never wait behind the
 * workspace's evaluation, and the load then finds its files here instead of
 * asking the host for them.
 */
import { markStartup } from '../platform/startupTrace';

type WorkspaceModule = typeof import('../workspace/WorkspaceScreen');

/** The meta element the production build fills with the workspace code's files (absent in development). */
export const WORKSPACE_CODE_FILES_META = 'velliq-workspace-code';

let workspaceCode: Promise<WorkspaceModule> | null = null;
let workspaceLoaded: WorkspaceModule | null = null;
let fetchedAhead = false;

/** Loads the workspace's code once: later calls share the load, and a load that failed is made again. */
export function loadWorkspaceCode(): Promise<WorkspaceModule> {
  if (!workspaceCode) markStartup('workspace code asked');
  workspaceCode ??= import('../workspace/WorkspaceScreen').then(
    (m) => {
      markStartup('workspace code loaded');
      workspaceLoaded = m;
      return m;
    },
    (error: unknown) => {
      // A load that failed is tried again by the next caller.
      workspaceCode = null;
      throw error;
    },
  );
  return workspaceCode;
}

/**
 * Begins the load unless it has begun, without waiting for it. A failure is
 * logged once and left to the workspace screen, whose own load tries again
 * and shows it.
 */
export function startLoadingWorkspaceCode(): void {
  if (workspaceCode || workspaceLoaded) return;
  loadWorkspaceCode().catch((error) =>
    console.error('[shell] loading the workspace code ahead of its screen failed; the screen loads it again', error),
  );
}

/** The workspace's code if it has been loaded already, else null. */
export function loadedWorkspaceCode(): WorkspaceModule | null {
  return workspaceLoaded;
}

/** The files of the workspace's code that the build listed (scripts and style sheets), as absolute paths on this origin. */
export function workspaceCodeFiles(doc: Document): { scripts: string[]; styles: string[] } {
  const content = doc.querySelector(`meta[name="${WORKSPACE_CODE_FILES_META}"]`)?.getAttribute('content') ?? '';
  // Only this origin's own asset files: anything else in the list is ignored.
  const files = content.split(/\s+/).filter((file) => /^\/assets\/[\w.-]+\.(js|css)$/.test(file));
  return { scripts: files.filter((file) => file.endsWith('.js')), styles: files.filter((file) => file.endsWith('.css')) };
}

/** Adds `<link rel=REL crossorigin href=FILE>` to the head unless a link to that file is there already. */
function linkOnce(doc: Document, rel: string, file: string): void {
  if (doc.querySelector(`link[href="${file}"]`)) return;
  const link = doc.createElement('link');
  link.rel = rel;
  // The same request mode as the loader's own links, so its load reuses this fetch.
  link.crossOrigin = '';
  link.href = file;
  doc.head.appendChild(link);
}

/**
 * Starts fetching the workspace's script files now, once per page, without
 * running them, and adds its style sheets (their rules apply
 * only to the workspace's own elements): the later load finds everything in
 * and runs at once. Does nothing where the build listed no files
 * (development) or the load has begun.
 */
export function fetchWorkspaceCodeAhead(doc: Document = document): void {
  if (fetchedAhead || workspaceCode) return;
  fetchedAhead = true;
  const { scripts, styles } = workspaceCodeFiles(doc);
  for (const file of scripts) linkOnce(doc, 'modulepreload', file);
  for (const file of styles) linkOnce(doc, 'stylesheet', file);
  markStartup('workspace code fetch started');
}
