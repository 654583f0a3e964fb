// Keychain commands against a real Secret Service. Run through with_keyring.sh
// (a private bus with an unlocked gnome-keyring) or without_secret_service.sh
// (a private bus where nothing provides org.freedesktop.secrets); the wrapper
// sets VELLIQ_TEST_KEYCHAIN to "available" or "missing".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <libsecret/secret.h>

#include "keychain.h"

namespace velliq {
namespace {

// Reads the mode the wrapper script puts in the environment. An unset variable, or any value other
// than "available", counts as no service, so running the binary directly skips the service tests
// instead of failing them.
bool secret_service_expected() {
  const char* mode = std::getenv("VELLIQ_TEST_KEYCHAIN");
  return mode && std::string(mode) == "available";
}

// Fixture for the tests that need a running Secret Service. Each test builds its keychain under
// the same service name, so an entry left behind by one test is visible to the next unless it is
// removed.
class KeychainWithService : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp stops the test body from running. The keychain member is still
    // constructed, but no command reaches the bus.
    if (!secret_service_expected()) GTEST_SKIP() << "needs a Secret Service (run through with_keyring.sh)";
  }
  // Uses the same service value that store_foreign_item writes under, which is what lets this
  // keychain find the foreign items below.
  Keychain keychain{"com.velliq.desktop"};
};

// Results come back as JSON text: an entry that was never written reads as the literal null, not
// as an error.
TEST_F(KeychainWithService, GetBeforeAnySetIsNull) {
  const auto result = keychain.get("never_set");
  ASSERT_TRUE(result.ok) << result.value;
  EXPECT_EQ(result.value, "null");
}

TEST_F(KeychainWithService, SecondSetOverwritesTheFirst) {
  ASSERT_TRUE(keychain.set("overwrite", "first secret").ok);
  // The second secret holds quotes and non-ASCII letters, so the test also covers how the stored
  // value is escaped when it is returned.
  ASSERT_TRUE(keychain.set("overwrite", "second \"secret\" ünïcode").ok);
  const auto result = keychain.get("overwrite");
  ASSERT_TRUE(result.ok) << result.value;
  // The expected value is a JSON string: the inner quotes come back escaped and the accented
  // letters come back as they are.
  EXPECT_EQ(result.value, "\"second \\\"secret\\\" ünïcode\"");
}

// Removing an entry that does not exist succeeds with null, so a caller can delete without
// checking first.
TEST_F(KeychainWithService, DeleteOfAMissingEntryIsNull) {
  const auto result = keychain.remove("nothing_here");
  ASSERT_TRUE(result.ok) << result.value;
  EXPECT_EQ(result.value, "null");
}

TEST_F(KeychainWithService, SetDeleteGetIsNull) {
  ASSERT_TRUE(keychain.set("short_lived", "secret").ok);
  ASSERT_TRUE(keychain.remove("short_lived").ok);
  const auto result = keychain.get("short_lived");
  ASSERT_TRUE(result.ok) << result.value;
  EXPECT_EQ(result.value, "null");
}

// The same account is stored under two service names, and a second account under ours. Deleting
// one entry must leave both neighbours intact, which shows that an entry is addressed by service
// and account together.
TEST_F(KeychainWithService, EntriesAreKeptApartByServiceAndAccount) {
  Keychain other_service{"org.example.other"};
  ASSERT_TRUE(keychain.set("shared_account", "ours").ok);
  ASSERT_TRUE(other_service.set("shared_account", "theirs").ok);
  ASSERT_TRUE(keychain.set("other_account", "also ours").ok);
  EXPECT_EQ(keychain.get("shared_account").value, "\"ours\"");
  EXPECT_EQ(other_service.get("shared_account").value, "\"theirs\"");
  ASSERT_TRUE(keychain.remove("shared_account").ok);
  EXPECT_EQ(other_service.get("shared_account").value, "\"theirs\"");
  EXPECT_EQ(keychain.get("other_account").value, "\"also ours\"");
}

TEST_F(KeychainWithService, CommandsWorkOnTheSessionPreparedOnAnotherThread) {
  // The program opens the session on a worker at start; the commands then run
  // on the keychain's thread and must find that session usable.
  std::thread([this] { keychain.prepare_session(); }).join();
  // join has returned before this get runs, so the session prepared on the worker thread is
  // already in place for the first command.
  EXPECT_EQ(keychain.get("prepared").value, "null");
  ASSERT_TRUE(keychain.set("prepared", "after the warm-up").ok);
  std::thread([this] { keychain.prepare_session(); }).join(); // a second preparation changes nothing
  EXPECT_EQ(keychain.get("prepared").value, "\"after the warm-up\"");
  ASSERT_TRUE(keychain.remove("prepared").ok);
}

/** Stores an item the way another client would: its own schema name and an extra attribute. */
void store_foreign_item(const char* account, const char* target, const char* secret) {
  // The attribute list ends with an entry whose name is null, which libsecret uses to find the end
  // of the list. The schema is static so it outlives each store call.
  static const SecretSchema foreign = {"org.freedesktop.Secret.Generic",
                                       SECRET_SCHEMA_NONE,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SecretSchemaAttributeType(0)}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  GError* error = nullptr;
  // Attributes go in as name and value pairs ended by nullptr. The service value matches the
  // fixture's keychain, so the item sits at the address the commands look up.
  secret_password_store_sync(&foreign, SECRET_COLLECTION_DEFAULT, "foreign", secret, nullptr, &error, "service",
                             "com.velliq.desktop", "username", account, "target", target, nullptr);
  // The message is streamed only when the assertion fails, that is, when error is set. An ASSERT
  // inside a void helper returns from the helper only, not from the calling test.
  ASSERT_EQ(error, nullptr) << error->message;
}

TEST_F(KeychainWithService, AnEntryStoredByAnotherClientIsFoundAndOverwrittenInPlace) {
  store_foreign_item("written_elsewhere", "default", "old secret");
  EXPECT_EQ(keychain.get("written_elsewhere").value, "\"old secret\"");
  ASSERT_TRUE(keychain.set("written_elsewhere", "new secret").ok);
  const auto result = keychain.get("written_elsewhere");
  // set must reuse the foreign item. If it added a second item, this get would match two items and
  // fail.
  ASSERT_TRUE(result.ok) << result.value << " (a second item would make the entry ambiguous)";
  EXPECT_EQ(result.value, "\"new secret\"");
  ASSERT_TRUE(keychain.remove("written_elsewhere").ok);
  EXPECT_EQ(keychain.get("written_elsewhere").value, "null");
}

// The two foreign items differ only in target. They share service and account, so every command
// sees two matches.
TEST_F(KeychainWithService, AnAddressMatchingSeveralItemsFailsEveryCommand) {
  store_foreign_item("ambiguous", "first", "one");
  store_foreign_item("ambiguous", "second", "two");
  // Array elements are initialised in order, so the commands run as get, then set, then remove.
  const struct {
    CommandResult result;
    const char* prefix;
  } cases[] = {
      {keychain.get("ambiguous"), "keychain get: "},
      {keychain.set("ambiguous", "three"), "keychain set: "},
      {keychain.remove("ambiguous"), "keychain delete: "},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.result.ok) << c.prefix;
    // The count in the message comes from the two stored items. Removal reports under the
    // "keychain delete: " prefix.
    EXPECT_EQ(c.result.value, std::string(c.prefix) + "Entry is matched by 2 credentials in secure storage");
  }
}

// This is a plain TEST, not the fixture, because it needs the opposite condition: it runs only
// under without_secret_service.sh.
TEST(KeychainWithoutService, EveryCommandFailsWithItsPrefix) {
  if (secret_service_expected()) GTEST_SKIP() << "needs a bus without a Secret Service (without_secret_service.sh)";
  Keychain keychain{"com.velliq.desktop"};
  keychain.prepare_session(); // fails quietly: each command still reports its own failure
  const auto set = keychain.set("velliq_master_key", "secret");
  EXPECT_FALSE(set.ok);
  EXPECT_TRUE(set.value.starts_with("keychain set: ")) << set.value;
  // The search is for the word secret followed by a quote. A plain occurrence of the word without
  // that quote does not trip it.
  EXPECT_EQ(set.value.find("secret\""), std::string::npos) << "the secret must not appear in errors";

  const auto get = keychain.get("velliq_master_key");
  EXPECT_FALSE(get.ok);
  // Without a service, get may fail under either of two prefixes, and the test accepts both.
  EXPECT_TRUE(get.value.starts_with("keychain get: ") || get.value.starts_with("keychain entry: ")) << get.value;

  const auto removed = keychain.remove("velliq_master_key");
  EXPECT_FALSE(removed.ok);
  EXPECT_TRUE(removed.value.starts_with("keychain delete: ")) << removed.value;
}

} // namespace
} // namespace velliq
