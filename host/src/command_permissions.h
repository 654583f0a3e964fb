#pragma once
// Which bridge commands a window may call.
#include <string_view>

namespace velliq {

/** The one window; the permission set is granted to it alone. */
inline constexpr std::string_view kMainWindowLabel = "main";

/**
 * True only when `window_label` is "main" and `command` is one of the host's
 * commands (`kCommandNames`): the keychain commands, the SQL bridge, the
 * URL opener and the native key derivation. Dialogs, file-system access and the updater are deliberately absent.
 */
bool is_command_permitted(std::string_view window_label, std::string_view command);

} // namespace velliq
