#include "command_permissions.h"

#include <array>

namespace velliq {

bool is_command_permitted(std::string_view window_label, std::string_view command) {
  static constexpr std::array<std::string_view, 8> kMainWindowCommands{
      "keychain_set",       "keychain_get",      "keychain_delete",  "plugin:sql|load",
      "plugin:sql|execute", "plugin:sql|select", "plugin:sql|close", "plugin:opener|open_url",
  };
  if (window_label != kMainWindowLabel) return false;
  for (auto allowed : kMainWindowCommands)
    if (allowed == command) return true;
  return false;
}

} // namespace velliq
