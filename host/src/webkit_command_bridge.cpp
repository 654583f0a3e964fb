#include "webkit_command_bridge.h"

#include <memory>

#include "command_dispatcher.h"
#include "page_scripts.h"
#include "url_scope.h"

namespace velliq {
namespace {

/** Owns the references a reply needs until it is answered, exactly once. */
class PendingReply {
public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void finish(const CommandResult& result) {
    if (!result.ok) return webkit_script_message_reply_return_error_message(reply_, result.value.c_str());
    // The answer crosses to the web process as its JSON text and is parsed
    // once there: a value built here would be parsed in this process and then
    // copied across node by node, which costs more than the query for a page
    // of thousands of rows.
    JSCValue* value = jsc_value_new_string(context_, result.value.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

} // namespace

WebKitCommandBridge::WebKitCommandBridge(WebKitUserContentManager* content_manager, CommandDispatcher& dispatcher,
                                         std::function<std::string()> page_uri)
    : content_manager_(content_manager), dispatcher_(dispatcher), page_uri_(std::move(page_uri)) {
  const std::string name(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, name.c_str(), nullptr);
  handler_id_ = g_signal_connect(content_manager_, ("script-message-with-reply-received::" + name).c_str(),
                                 G_CALLBACK(on_message), this);
}

WebKitCommandBridge::~WebKitCommandBridge() {
  g_signal_handler_disconnect(content_manager_, handler_id_);
  webkit_user_content_manager_unregister_script_message_handler(content_manager_,
                                                                std::string(kBridgeHandlerName).c_str());
}

gboolean WebKitCommandBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer data) {
  auto* self = static_cast<WebKitCommandBridge*>(data);
  // A page from anywhere else (had the window been navigated away) gets no native access.
  if (!is_app_url(self->page_uri_())) {
    webkit_script_message_reply_return_error_message(reply,
                                                     "bridge: commands are answered only for the application's pages");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "bridge: a request must be JSON text");
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  gchar* text = jsc_value_to_string(value);
  const std::string request = text ? text : "";
  g_free(text);
  // Answers are given on the main loop, which stops before the bridge is destroyed.
  self->dispatcher_.dispatch(request, [pending, self](CommandResult result) {
    pending->finish(result);
    self->quiet_release_.note_activity();
  });
  return TRUE;
}

} // namespace velliq
