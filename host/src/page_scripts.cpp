/*
 * Returns the script that gives the page its way to call the host. invoke() serialises the command
 * and arguments into one JSON string, posts it to the velliq message handler and parses the JSON
 * text it gets back. On any failure it rejects with a string. The same script catches link clicks
 * meant for a new window, or made with Ctrl or Shift, and sends http, https and mailto addresses
 * through invoke to the opener command. It returns early if the handler is missing or the host
 * object already exists.
 */
#include "page_scripts.h"

namespace velliq {

// The raw string is a static literal, so the returned view stays valid for the whole run.
std::string_view host_page_script() {
  return R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velliq;
  if (!handler || window.__VELLIQ_HOST__) return;
  // Captured now, before any page script could replace window.webkit.
  const post = handler.postMessage.bind(handler);
  const messageOf = (error) => (error && typeof error.message === 'string' ? error.message : String(error));

  function invoke(command, args = {}) {
    let request;
    try {
      request = JSON.stringify({ command, args });
    } catch (error) {
      return Promise.reject('bridge: arguments are not JSON: ' + messageOf(error));
    }
    if (request === undefined) return Promise.reject('bridge: arguments are not JSON');
    // The host answers with JSON text, parsed here once.
    return post(request).then(
      (text) => {
        if (typeof text !== 'string') return Promise.reject('bridge: the command answered invalid JSON');
        try {
          return JSON.parse(text);
        } catch {
          return Promise.reject('bridge: the command answered invalid JSON');
        }
      },
      (error) => Promise.reject(messageOf(error)),
    );
  }

  Object.defineProperty(window, '__VELLIQ_HOST__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  // Links meant for a new window open in the user's browser instead.
  // The same three schemes the opener accepts, so an intercepted click is never refused.
  const EXTERNAL = new Set(['http:', 'https:', 'mailto:']);
  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!anchor) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch {
      return; // not a URL at all: the web view handles the click as it would anyway
    }
    if (!EXTERNAL.has(url.protocol)) return;
    event.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch((error) => console.error('[host] opening a link failed:', error));
  }, true);
})();
)JS";
}

} // namespace velliq
