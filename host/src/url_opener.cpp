/*
 * Hands a URL to the desktop's default application without blocking, and answers the completion
 * with null on success or with a prefixed error message.
 */
#include "url_opener.h"

#include <gio/gio.h>

#include <memory>

namespace velliq {

void open_in_default_browser(const std::string& url, Completion done) {
  auto* pending = new Completion(std::move(done));
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Takes back the heap completion passed as user data, so it is freed after it answers
        // either way.
        std::unique_ptr<Completion> done(static_cast<Completion*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) return (*done)(CommandResult::success("null"));
        std::string message = std::string("plugin:opener|open_url: ") + (error ? error->message : "failed");
        g_clear_error(&error);
        (*done)(CommandResult::failure(std::move(message)));
      },
      pending);
}

} // namespace velliq
