#pragma once
// The answer to one bridge command: JSON text on success, a plain message on failure.
#include <functional>
#include <string>

namespace velliq {

struct CommandResult {
  bool ok = false;
  std::string value; // JSON text when ok, the error message otherwise

  static CommandResult success(std::string json) { return {true, std::move(json)}; }
  static CommandResult failure(std::string message) { return {false, std::move(message)}; }
};

using Completion = std::function<void(CommandResult)>;

/** Runs a function on the thread that owns the page (the main loop); tests may run it in place. */
using MainThreadPoster = std::function<void(std::function<void()>)>;

} // namespace velliq
