#pragma once
// Helpers shared by the host's unit tests.
#include <glib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "command_result.h"
#include "main_thread.h"

namespace velliq::testing {

/** Iterates the default main context until `done` holds (answers arrive there). */
template <typename Predicate> void run_main_loop_until(Predicate done) {
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done()) {
    g_main_context_iteration(nullptr, FALSE);
    if (g_get_monotonic_time() > deadline) throw std::runtime_error("timed out waiting on the main loop");
    g_usleep(200);
  }
}

/** Holds the one answer a command gives. */
struct Answer {
  std::optional<CommandResult> result;
  Completion completion() {
    return [this](CommandResult r) { result = std::move(r); };
  }
  CommandResult wait() {
    run_main_loop_until([this] { return result.has_value(); });
    return *result;
  }
};

/** A fresh folder below the system temp folder, removed with the object. */
class ScratchDir {
public:
  ScratchDir() {
    gchar* made = g_dir_make_tmp("velliq-host-test-XXXXXX", nullptr);
    path_ = made;
    g_free(made);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

} // namespace velliq::testing
