/*
 * Checks is_command_permitted against a table of window and command pairs. The main window gets
 * exactly the commands marked true, and both names are compared exactly, so a trailing space, a
 * change of case or an empty string is refused.
 */
#include "command_permissions.h"

#include <gtest/gtest.h>

namespace velliq {
namespace {

TEST(CommandPermissions, MainWindowGetsOnlyWhatTheInterfaceLayerUses) {
  const struct {
    const char* window;
    const char* command;
    bool allowed;
  } cases[] = {
      {"main", "keychain_set", true},
      {"main", "keychain_get", true},
      {"main", "keychain_delete", true},
      {"main", "plugin:sql|load", true},
      {"main", "plugin:sql|execute", true},
      {"main", "plugin:sql|select", true},
      {"main", "plugin:sql|close", true},
      {"main", "plugin:sql|batch", true},
      {"main", "plugin:opener|open_url", true},
      {"main", "kdf_argon2id", true},
      // Services nothing uses stay closed, file-system access above all.
      {"main", "plugin:fs|open", false},
      {"main", "plugin:fs|read_file", false},
      {"main", "plugin:fs|write", false},
      {"main", "plugin:fs|write_file", false},
      {"main", "plugin:dialog|message", false},
      {"main", "plugin:dialog|open", false},
      {"main", "plugin:dialog|save", false},
      {"main", "plugin:updater|check", false},
      {"main", "plugin:updater|download_and_install", false},
      {"main", "plugin:opener|open_path", false},
      {"main", "plugin:sql|load ", false},
      {"main", "KEYCHAIN_GET", false},
      {"main", "", false},
      // Any other window gets nothing.
      {"settings", "keychain_get", false},
      {"Main", "plugin:sql|load", false},
      {"", "plugin:sql|select", false},
  };
  // Each case names its window and command on failure. Any window other than "main", including
  // "Main" and the empty name, is refused even for commands that main may use.
  for (const auto& c : cases)
    EXPECT_EQ(is_command_permitted(c.window, c.command), c.allowed) << c.window << " / " << c.command;
}

} // namespace
} // namespace velliq
