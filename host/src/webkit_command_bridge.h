#pragma once
// Connects the page's bridge messages (one script message handler with
// replies) to a CommandDispatcher, and answers each promise on the main loop.
// A second after the last answer, memory freed by the work is given back.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "quiet_memory_release.h"

namespace velliq {

class CommandDispatcher;

class WebKitCommandBridge {
public:
  /**
   * Registers the handler on `content_manager` (borrowed; must outlive this).
   * `page_uri` tells the address of the page that sent a message; only pages
   * of the embedded interface layer are answered.
   */
  WebKitCommandBridge(WebKitUserContentManager* content_manager, CommandDispatcher& dispatcher,
                      std::function<std::string()> page_uri);
  /** Unregisters the handler; replies still pending are answered by their own references. */
  ~WebKitCommandBridge();
  WebKitCommandBridge(const WebKitCommandBridge&) = delete;
  WebKitCommandBridge& operator=(const WebKitCommandBridge&) = delete;

private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);

  WebKitUserContentManager* content_manager_;
  CommandDispatcher& dispatcher_;
  std::function<std::string()> page_uri_;
  gulong handler_id_ = 0;
  // Answers are freed in bursts; the heaps give the pages back once the page is quiet.
  QuietMemoryRelease quiet_release_;
};

} // namespace velliq
