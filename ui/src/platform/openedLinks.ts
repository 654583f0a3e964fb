/**
 * Links the desktop program was asked to open (a `velliq:` link given on its
 * command line or to a second launch) reach the page through
 * `window.__VELLIQ_OPENED_LINKS__`, which the host places there before any
 * page script runs and which keeps links until someone listens.
 */
interface OpenedLinksInbox {
  listen(listener: (link: string) => void): () => void;
}

declare global {
  interface Window {
    __VELLIQ_OPENED_LINKS__?: OpenedLinksInbox;
  }
}

/**
 * Calls `listener` with every link the host hands over: first those that
 * waited for a listener, then each new one. Returns the unsubscribe function;
 * in a browser nothing ever arrives.
 */
export function subscribeOpenedLinks(listener: (link: string) => void): () => void {
  const inbox = typeof window !== 'undefined' ? window.__VELLIQ_OPENED_LINKS__ : undefined;
  if (!inbox) return () => {};
  return inbox.listen((link) => {
    if (typeof link === 'string') listener(link);
  });
}
