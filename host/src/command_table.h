#pragma once
// The one list of bridge commands the host answers. The permission check and
// the dispatcher both read it, so a name can neither be permitted without a
// handler nor handled without being permitted.
#include <array>
#include <optional>
#include <string_view>

namespace velliq {

/** Every command the host answers. */
enum class Command {
  KeychainSet,
  KeychainGet,
  KeychainDelete,
  SqlLoad,
  SqlExecute,
  SqlSelect,
  SqlBatch,
  SqlClose,
  OpenUrl,
  KdfArgon2id,
};

struct CommandName {
  std::string_view name;
  Command command;
};

/** The page's name for each command. */
inline constexpr std::array<CommandName, 10> kCommandNames{{
    {"keychain_set", Command::KeychainSet},
    {"keychain_get", Command::KeychainGet},
    {"keychain_delete", Command::KeychainDelete},
    {"plugin:sql|load", Command::SqlLoad},
    {"plugin:sql|execute", Command::SqlExecute},
    {"plugin:sql|select", Command::SqlSelect},
    {"plugin:sql|batch", Command::SqlBatch},
    {"plugin:sql|close", Command::SqlClose},
    {"plugin:opener|open_url", Command::OpenUrl},
    {"kdf_argon2id", Command::KdfArgon2id},
}};

/** The command of that exact name, or nothing for any other text. */
constexpr std::optional<Command> find_command(std::string_view name) {
  for (const auto& entry : kCommandNames)
    if (entry.name == name) return entry.command;
  return std::nullopt;
}

} // namespace velliq
