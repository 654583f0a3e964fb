/*
 * Implements the keychain commands over libsecret's synchronous calls. Each command checks the
 * account text, then find_items connects to the shared Secret Service and builds the
 * service/username attributes. It searches for every matching item, unlocking them and loading
 * their secrets, and ambiguity refuses an address that matches more than one item. set overwrites
 * the single match or stores a new item in the default collection, get answers the secret as a
 * JSON string, and remove deletes the match; when nothing matches, get and remove answer null. The
 * deleter structs give each GLib object an owner, so every early return releases it.
 */
#include "keychain.h"

#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "startup_trace.h"

namespace velliq {
namespace {

// Items are matched on "service" and "username" alone, whatever schema name
// they were stored under, so entries written by other clients are found too.
const SecretSchema* entry_schema() {
  // The {nullptr, 0} entry ends the attribute list; the remaining fields are left zero or null.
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
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

/** "PREFIX" + the store's description of `error`. */
CommandResult store_failure(const char* prefix, const GError* error) {
  std::string description = "Platform secure storage failure: ";
  // D-Bus, I/O and spawn errors get "Couldn't access platform secure storage: ". Every other
  // error, or none, gets "Platform secure storage failure: ". So prefix "keychain get: " with a
  // D-Bus error reads "keychain get: Couldn't access platform secure storage: " followed by its
  // message.
  if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR))
    description = "Couldn't access platform secure storage: ";
  description += error ? error->message : "unknown error";
  return CommandResult::failure(std::string(prefix) + description);
}

/** The address must be representable: attributes are UTF-8 strings without NUL. */
bool valid_attribute(const std::string& text) {
  // An embedded NUL, which c_str() would silently cut, and invalid UTF-8 are both refused.
  return text.find('\0') == std::string::npos &&
         g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

/** The items stored under (service, account), unlocked, with their secrets loaded; or the failure. */
struct Lookup {
  // The service and attributes are kept so set can store a new item through the same connection
  // and under exactly the attributes it searched with.
  ServicePtr service;
  std::unique_ptr<GHashTable, HashTableUnref> attributes;
  ItemList items;
  // Set when any step failed; the other fields may then be empty.
  std::optional<CommandResult> failure;
};

Lookup find_items(const std::string& service_name, const std::string& account, const char* prefix) {
  Lookup lookup;
  GError* raw = nullptr;
  trace_startup("keychain asked");
  lookup.service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  trace_startup("keychain session ready");
  // The ErrorPtr owns and frees the GError on this branch; with no error, raw is still null for
  // the search below.
  if (ErrorPtr error{raw}; error) {
    lookup.failure = store_failure(prefix, error.get());
    return lookup;
  }
  lookup.attributes.reset(
      secret_attributes_build(entry_schema(), "service", service_name.c_str(), "username", account.c_str(), nullptr));
  // A null result gets its own message, without the command's prefix.
  if (!lookup.attributes) {
    lookup.failure = CommandResult::failure("keychain entry: the store rejected the entry's attributes");
    return lookup;
  }
  // SECRET_SEARCH_ALL returns every match, which ambiguity needs to count. UNLOCK may bring up the
  // store's unlock prompt, and LOAD_SECRETS lets get read the secret without another round trip.
  const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
  lookup.items.reset(
      secret_service_search_sync(lookup.service.get(), entry_schema(), lookup.attributes.get(), flags, nullptr, &raw));
  if (ErrorPtr error{raw}; error) lookup.failure = store_failure(prefix, error.get());
  trace_startup("keychain looked up");
  return lookup;
}

/** The failure for an address that matches several items: which one is meant cannot be known. */
std::optional<CommandResult> ambiguity(const Lookup& lookup, const char* prefix) {
  const guint count = g_list_length(lookup.items.get());
  // No match or one match is not ambiguous; two matches on set give "keychain set: Entry is
  // matched by 2 credentials in secure storage".
  if (count <= 1) return std::nullopt;
  return CommandResult::failure(std::string(prefix) + "Entry is matched by " + std::to_string(count) +
                                " credentials in secure storage");
}

} // namespace

Keychain::Keychain(std::string service) : service_(std::move(service)) {}

void Keychain::prepare_session() const {
  // libsecret keeps the shared service, with its session, until the store
  // leaves the bus; every command below asks for that same instance.
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  // Only the store's error message is logged, never an item or a secret.
  if (ErrorPtr error{raw}; error)
    g_message("velliq: the keychain could not be reached ahead of its first use: %s", error->message);
  trace_startup("keychain session prepared");
}

CommandResult Keychain::set(const std::string& account, const std::string& secret) const {
  constexpr const char* kPrefix = "keychain set: ";
  // Account errors use the shared "keychain entry: " prefix rather than the command's own.
  if (!valid_attribute(account)) return CommandResult::failure("keychain entry: account is not valid UTF-8 text");
  // A secret holding a NUL is refused before the store is contacted.
  if (secret.find('\0') != std::string::npos)
    return CommandResult::failure(std::string(kPrefix) + "the secret contains a NUL character");
  Lookup lookup = find_items(service_, account, kPrefix);
  if (lookup.failure) return *lookup.failure;
  // Ambiguity is checked before any write, so set never chooses one of several items to overwrite.
  if (auto failure = ambiguity(lookup, kPrefix)) return *failure;

  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* raw = nullptr;
  // A null list means nothing matched, so a new item is created instead.
  if (lookup.items) {
    // Overwrite the one existing item in place (it may have been stored by another client).
    secret_item_set_secret_sync(SECRET_ITEM(lookup.items->data), value.get(), nullptr, &raw);
  } else {
    const std::string label = account + "@" + service_;
    secret_service_store_sync(lookup.service.get(), entry_schema(), lookup.attributes.get(), SECRET_COLLECTION_DEFAULT,
                              label.c_str(), value.get(), nullptr, &raw);
  }
  if (ErrorPtr error{raw}; error) return store_failure(kPrefix, error.get());
  // "null" is JSON text, the same answer for creating and for overwriting.
  return CommandResult::success("null");
}

CommandResult Keychain::get(const std::string& account) const {
  constexpr const char* kPrefix = "keychain get: ";
  if (!valid_attribute(account)) return CommandResult::failure("keychain entry: account is not valid UTF-8 text");
  Lookup lookup = find_items(service_, account, kPrefix);
  if (lookup.failure) return *lookup.failure;
  // The no-entry case is answered before ambiguity, which could only pass anyway with no items.
  if (!lookup.items) return CommandResult::success("null"); // no entry is not an error
  if (auto failure = ambiguity(lookup, kPrefix)) return *failure;

  // The secret was loaded during the search; a null value means the item stayed locked.
  ValuePtr value(secret_item_get_secret(SECRET_ITEM(lookup.items->data)));
  if (!value)
    return CommandResult::failure(std::string(kPrefix) + "Platform secure storage failure: the item is locked");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // The bytes become a JSON string below, and nlohmann's dump throws on invalid UTF-8. They are
  // checked here, so that case answers with a message instead.
  if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
    return CommandResult::failure(std::string(kPrefix) + "Data is not UTF-8 encoded");
  // dump adds the quotes and escapes, so the secret ab"c is answered as "ab\"c".
  return CommandResult::success(nlohmann::json(std::string(bytes, length)).dump());
}

CommandResult Keychain::remove(const std::string& account) const {
  constexpr const char* kPrefix = "keychain delete: ";
  if (!valid_attribute(account)) return CommandResult::failure("keychain entry: account is not valid UTF-8 text");
  Lookup lookup = find_items(service_, account, kPrefix);
  if (lookup.failure) return *lookup.failure;
  if (!lookup.items) return CommandResult::success("null"); // nothing to delete is not an error
  if (auto failure = ambiguity(lookup, kPrefix)) return *failure;

  GError* raw = nullptr;
  // Deletes only the single matched item; an address matching several was refused above.
  secret_item_delete_sync(SECRET_ITEM(lookup.items->data), nullptr, &raw);
  if (ErrorPtr error{raw}; error) return store_failure(kPrefix, error.get());
  return CommandResult::success("null");
}

} // namespace velliq
