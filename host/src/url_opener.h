#pragma once
#include <string>

#include "command_result.h"

namespace velliq {

/**
 * Asks the desktop to open `url` in the default browser; `done` runs on the
 * main loop with null or "plugin:opener|open_url: <reason>". Never blocks.
 */
void open_in_default_browser(const std::string& url, Completion done);

} // namespace velliq
