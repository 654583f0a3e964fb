#pragma once
// Delivery of sign-in codes: an SMTP relay (libcurl) and/or the development
// outbox that prints codes and keeps them for GET /_dev/outbox.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings.hpp"

namespace velliq::auth {

/// Codes kept for local development; safe to use from any thread.
class DevOutbox {
public:
  /// Prints "Sign-in code for ADDRESS: CODE" and keeps the code.
  void record(const std::string& email, const std::string& code);
  /// {"email", "latest", "messages":[{"code","sent_at"}]} for one address (oldest first).
  nlohmann::json messages_for(const std::string& email) const;

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> messages_;
};

class Mailer {
public:
  virtual ~Mailer() = default;
  /// Sends `code` to `to`; calls `done` once, from any thread, with "" on
  /// success or a reason for the failure (never containing secrets).
  virtual void send(const std::string& to, const std::string& code, std::function<void(std::string)> done) = 0;
};

/// The mailer the settings ask for: SMTP when a relay is set (codes also go
/// to `outbox` when given), else the outbox alone, else one that always fails.
std::unique_ptr<Mailer> make_mailer(const Settings& settings, DevOutbox* outbox);

/// An address for logs: its first letter and its domain ("a***@example.org"),
/// so that a log names no recipient in full.
std::string masked_address(const std::string& email);

/// The RFC 5322 message carrying a code (exposed for tests).
std::string compose_code_mail(const std::string& from, const std::string& to, const std::string& code);

} // namespace velliq::auth
