/*
 * Turns JSON requests from the page into calls on the SQL bridge, the URL opener, the keychain and
 * the Argon2id derivation, answering each through its Completion. dispatch checks the request's
 * shape, the window's permission and the command name, then switches on the command. Keychain
 * calls run in order on one SerialWorker and key derivation on another, so a slow derivation does
 * not hold up the keychain. Both kinds of call post their result back through the poster before
 * calling done.
 */
#include "command_dispatcher.h"

#include <nlohmann/json.hpp>

#include "command_args.h"
#include "command_permissions.h"
#include "command_table.h"
#include "key_derivation.h"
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
      post_(std::move(post)), keychain_worker_(std::make_unique<SerialWorker>()),
      kdf_worker_(std::make_unique<SerialWorker>()) {}

CommandDispatcher::~CommandDispatcher() = default;

void CommandDispatcher::dispatch(std::string_view request, Completion done) {
  // Parsing without exceptions turns malformed text into a discarded value, which is answered
  // below as a failure.
  json message = json::parse(request, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object())
    return done(CommandResult::failure("bridge: a request must be a JSON object"));
  const auto name = message.find("command");
  if (name == message.end() || !name->is_string())
    return done(CommandResult::failure("bridge: the command name must be a string"));
  const std::string command = name->get<std::string>();
  json args = json::object();
  // A missing or null "args" leaves an empty object, so {"command":"x","args":null} goes on with
  // {}.
  if (const auto field = message.find("args"); field != message.end() && !field->is_null()) {
    if (!field->is_object()) return done(CommandResult::failure(command + ": arguments must be an object"));
    args = std::move(*field);
  }
  // Permission is checked before the name is looked up, against the window label fixed at
  // construction.
  if (!is_command_permitted(window_label_, command))
    return done(CommandResult::failure("command " + command + " is not allowed in window \"" + window_label_ + "\""));
  const auto known = find_command(command);
  if (!known) return done(CommandResult::failure("bridge: unknown command " + command));

  // Only InvalidArguments is turned into a failed result here; required_string throws it for a
  // missing or non-string field.
  try {
    switch (*known) {
    case Command::SqlLoad: return sql_.load(args, std::move(done));
    case Command::SqlExecute: return sql_.execute(args, std::move(done));
    case Command::SqlSelect: return sql_.select(args, std::move(done));
    case Command::SqlBatch: return sql_.batch(args, std::move(done));
    case Command::SqlClose: return sql_.close(args, std::move(done));
    case Command::OpenUrl: {
      const std::string url = required_string(args, command.c_str(), "url");
      if (!is_openable_url(url))
        return done(CommandResult::failure(
            "plugin:opener|open_url: only http, https and mailto URLs may be opened, not \"" + url + "\""));
      return open_url_(url, std::move(done));
    }
    case Command::KeychainSet:
    case Command::KeychainGet:
    case Command::KeychainDelete: {
      // The arguments are read before `done` is handed on: a missing one is answered through it.
      KeychainArgs keychain_args{required_string(args, command.c_str(), "account"), {}};
      if (*known == Command::KeychainSet) keychain_args.secret = required_string(args, command.c_str(), "secret");
      // run_keychain copies the arguments into the worker's task, so they outlive this call.
      return run_keychain(*known, keychain_args, std::move(done));
    }
    case Command::KdfArgon2id: {
      std::string passphrase = required_string(args, command.c_str(), "passphrase");
      // The parsed copy in `args` is wiped at once; only `passphrase` travels on.
      wipe_string(args["passphrase"].get_ref<std::string&>());
      Argon2idParams params;
      // If the parameters are malformed, the passphrase copy is wiped before the error reaches the
      // outer handler.
      try {
        params = read_argon2id_params(args, command.c_str());
      } catch (...) {
        wipe_string(passphrase);
        throw;
      }
      return run_key_derivation(std::move(passphrase), std::move(params), std::move(done));
    }
    }
    // Every command of the table is handled above; the compiler warns when one is not.
    return done(CommandResult::failure("bridge: unknown command " + command));
  } catch (const InvalidArguments& error) {
    return done(CommandResult::failure(error.what()));
  }
}

void CommandDispatcher::prepare_keychain() {
  // Submitted first on the keychain worker, so keychain commands submitted later run after the
  // session is prepared.
  keychain_worker_->submit([this] { keychain_.prepare_session(); });
}

void CommandDispatcher::run_keychain(Command command, const KeychainArgs& args, Completion done) {
  // The worker runs tasks one at a time in submission order; it is a member, so it is destroyed
  // along with the dispatcher it captures.
  keychain_worker_->submit([this, command, args, done = std::move(done)]() mutable {
    CommandResult result = command == Command::KeychainSet   ? keychain_.set(args.account, args.secret)
                           : command == Command::KeychainGet ? keychain_.get(args.account)
                                                             : keychain_.remove(args.account);
    // The result is handed back through post_ rather than completed on the worker thread.
    post_([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  });
}

void CommandDispatcher::run_key_derivation(std::string passphrase, Argon2idParams params, Completion done) {
  kdf_worker_->submit(
      [this, passphrase = std::move(passphrase), params = std::move(params), done = std::move(done)]() mutable {
        // The derivation runs on its own worker, so a long derivation does not delay keychain
        // commands.
        CommandResult result = derive_argon2id_key(passphrase, params);
        post_([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
      });
}

} // namespace velliq
