#pragma once
// Keychain commands over the Secret Service (libsecret). An entry is the item
// whose lookup attributes are "service" = the application id and
// "username" = the account. Secrets are never logged.
#include <string>

#include "command_result.h"

namespace velliq {

class Keychain {
public:
  explicit Keychain(std::string service);

  /**
   * Connects to the Secret Service and opens its encrypted session, so that the
   * first command does not wait for them. Reads no item and holds no secret. A
   * failure is only logged: each command connects again and reports its own.
   */
  void prepare_session() const;

  /** Stores `secret` (creating or overwriting). null, or "keychain set: …" / "keychain entry: …". */
  CommandResult set(const std::string& account, const std::string& secret) const;
  /** The secret as a JSON string, null when there is no entry, or "keychain get: …" / "keychain entry: …". */
  CommandResult get(const std::string& account) const;
  /** Removes the entry; null also when there was none. Errors "keychain delete: …" / "keychain entry: …". */
  CommandResult remove(const std::string& account) const;

private:
  std::string service_;
};

} // namespace velliq
