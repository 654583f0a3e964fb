#pragma once
// Connects the page's bridge messages (one script message handler with
// replies) to a CommandDispatcher, and answers each promise on the main loop.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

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
};

} // namespace velliq
