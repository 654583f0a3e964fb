/*
 * Permits a command only for the main window, and only when the shared command table lists it.
 */
#include "command_permissions.h"

#include "command_table.h"

namespace velliq {

bool is_command_permitted(std::string_view window_label, std::string_view command) {
  return window_label == kMainWindowLabel && find_command(command).has_value();
}

} // namespace velliq
