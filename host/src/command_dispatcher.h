#pragma once
// Routes one bridge request of a window to the command that answers it, after
// checking the window's permission set. Never throws: every malformed request
// becomes a rejected answer.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "command_result.h"
#include "command_table.h"
#include "key_derivation.h"

namespace velliq {

class Keychain;
class SerialWorker;
class SqlBridge;

/** Opens a URL in the user's browser and answers when that has been tried. */
using UrlOpener = std::function<void(const std::string& url, Completion done)>;

class CommandDispatcher {
public:
  CommandDispatcher(std::string window_label, SqlBridge& sql, const Keychain& keychain, UrlOpener open_url,
                    MainThreadPoster post);
  ~CommandDispatcher();
  CommandDispatcher(const CommandDispatcher&) = delete;
  CommandDispatcher& operator=(const CommandDispatcher&) = delete;

  /**
   * `request` is the JSON text {"command": NAME, "args": {…}} sent by the page.
   * `done` is called exactly once, on the main thread, possibly before this returns.
   */
  void dispatch(std::string_view request, Completion done);

  /** Opens the keychain's session on its worker, ahead of the page's first keychain command (queued after it). */
  void prepare_keychain();

private:
  void run_keychain(Command command, const struct KeychainArgs& args, Completion done);
  void run_key_derivation(std::string passphrase, Argon2idParams params, Completion done);

  std::string window_label_;
  SqlBridge& sql_;
  const Keychain& keychain_;
  UrlOpener open_url_;
  MainThreadPoster post_;
  // Keychain calls may wait on the Secret Service (even an unlock prompt); they
  // run here, in order, so the window keeps drawing meanwhile.
  std::unique_ptr<SerialWorker> keychain_worker_;
  // Argon2id takes tens of milliseconds and 19 MiB; it runs apart from the
  // keychain so neither waits on the other, and never on the main loop.
  std::unique_ptr<SerialWorker> kdf_worker_;
};

} // namespace velliq
