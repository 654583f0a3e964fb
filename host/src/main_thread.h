#pragma once
#include <glib.h>

#include <functional>

#include "command_result.h"

namespace velliq {

/**
 * A poster that queues each function on the default main context (the GTK
 * main loop). Functions run on the thread iterating that context, in the
 * order they were posted: never in place on the posting thread, even while no
 * thread owns the context.
 */
inline MainThreadPoster main_loop_poster() {
  return [](std::function<void()> fn) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
  };
}

} // namespace velliq
