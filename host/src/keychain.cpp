#include "keychain.h"

#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace velliq {
namespace {

// Lookups ignore the schema name so entries stored by other clients under the
// same two attributes are found too.
const SecretSchema* entry_schema() {
  static const SecretSchema schema = {"com.velliq.desktop.Keychain",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SecretSchemaAttributeType(0)}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

/** "PREFIX" + the store's description of `error`. */
CommandResult store_failure(const char* prefix, const GError* error) {
  std::string description = "Platform secure storage failure: ";
  if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR))
    description = "Couldn't access platform secure storage: ";
  description += error ? error->message : "unknown error";
  return CommandResult::failure(std::string(prefix) + description);
}

/** The address must be representable: attributes are UTF-8 strings without NUL. */
bool valid_attribute(const std::string& text) {
  return text.find('\0') == std::string::npos &&
         g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

} // namespace

Keychain::Keychain(std::string service) : service_(std::move(service)) {}

CommandResult Keychain::set(const std::string& account, const std::string& secret) const {
  if (!valid_attribute(account)) return CommandResult::failure("keychain entry: account is not valid UTF-8 text");
  if (!valid_attribute(secret)) return CommandResult::failure("keychain set: Data is not UTF-8 encoded");
  const std::string label = account + "@" + service_;
  GError* raw = nullptr;
  secret_password_store_sync(entry_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &raw,
                             "service", service_.c_str(), "username", account.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) return store_failure("keychain set: ", error.get());
  return CommandResult::success("null");
}

CommandResult Keychain::get(const std::string& account) const {
  if (!valid_attribute(account)) return CommandResult::failure("keychain entry: account is not valid UTF-8 text");
  GError* raw = nullptr;
  std::unique_ptr<SecretValue, SecretValueUnref> value(secret_password_lookup_binary_sync(
      entry_schema(), nullptr, &raw, "service", service_.c_str(), "username", account.c_str(), nullptr));
  ErrorPtr error(raw);
  if (error) return store_failure("keychain get: ", error.get());
  if (!value) return CommandResult::success("null");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
    return CommandResult::failure("keychain get: Data is not UTF-8 encoded");
  return CommandResult::success(nlohmann::json(std::string(bytes, length)).dump());
}

CommandResult Keychain::remove(const std::string& account) const {
  if (!valid_attribute(account)) return CommandResult::failure("keychain entry: account is not valid UTF-8 text");
  GError* raw = nullptr;
  secret_password_clear_sync(entry_schema(), nullptr, &raw, "service", service_.c_str(), "username", account.c_str(),
                             nullptr);
  ErrorPtr error(raw);
  if (error) return store_failure("keychain delete: ", error.get());
  return CommandResult::success("null"); // also when nothing matched
}

} // namespace velliq
