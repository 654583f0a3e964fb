#include "command_dispatcher.h"

#include <nlohmann/json.hpp>

#include "command_args.h"
#include "command_permissions.h"
#include "keychain.h"
#include "serial_worker.h"
#include "sql_bridge.h"
#include "url_scope.h"

namespace velliq {

using nlohmann::json;

struct KeychainArgs {
  std::string account;
  std::string secret;
};

CommandDispatcher::CommandDispatcher(std::string window_label, SqlBridge& sql, const Keychain& keychain,
                                     UrlOpener open_url, MainThreadPoster post)
    : window_label_(std::move(window_label)), sql_(sql), keychain_(keychain), open_url_(std::move(open_url)),
      post_(std::move(post)), keychain_worker_(std::make_unique<SerialWorker>()) {}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::dispatch(std::string_view request, Completion done) {
  json message = json::parse(request, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object())
    return done(CommandResult::failure("bridge: a request must be a JSON object"));
  const auto name = message.find("command");
  if (name == message.end() || !name->is_string())
    return done(CommandResult::failure("bridge: the command name must be a string"));
  const std::string command = name->get<std::string>();
  json args = json::object();
  if (const auto field = message.find("args"); field != message.end() && !field->is_null()) {
    if (!field->is_object()) return done(CommandResult::failure(command + ": arguments must be an object"));
    args = *field;
  }
  if (!is_command_permitted(window_label_, command))
    return done(CommandResult::failure("command " + command + " is not allowed in window \"" + window_label_ + "\""));

  try {
    if (command == "plugin:sql|load") return sql_.load(args, std::move(done));
    if (command == "plugin:sql|execute") return sql_.execute(args, std::move(done));
    if (command == "plugin:sql|select") return sql_.select(args, std::move(done));
    if (command == "plugin:sql|close") return sql_.close(args, std::move(done));
    if (command == "plugin:opener|open_url") {
      const std::string url = required_string(args, command.c_str(), "url");
      if (!is_openable_url(url))
        return done(CommandResult::failure(
            "plugin:opener|open_url: only http, https and mailto URLs may be opened, not \"" + url + "\""));
      return open_url_(url, std::move(done));
    }
    KeychainArgs keychain_args{required_string(args, command.c_str(), "account"), {}};
    if (command == "keychain_set") keychain_args.secret = required_string(args, command.c_str(), "secret");
    return run_keychain(command, keychain_args, std::move(done));
  } catch (const InvalidArguments& error) {
    return done(CommandResult::failure(error.what()));
  }
}

void CommandDispatcher::run_keychain(const std::string& command, const KeychainArgs& args, Completion done) {
  keychain_worker_->submit([this, command, args, done = std::move(done)]() mutable {
    CommandResult result = command == "keychain_set"   ? keychain_.set(args.account, args.secret)
                           : command == "keychain_get" ? keychain_.get(args.account)
                                                       : keychain_.remove(args.account);
    post_([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

} // namespace velliq
