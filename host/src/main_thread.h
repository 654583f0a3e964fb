#pragma once
#include <glib.h>

#include <functional>

#include "command_result.h"

namespace velliq {

/** A poster that runs each function on the default main context (the GTK main loop). */
inline MainThreadPoster main_loop_poster() {
  return [](std::function<void()> fn) {
    auto* heap = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  };
}

} // namespace velliq
