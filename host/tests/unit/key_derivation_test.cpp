/*
 * Tests the kdf_argon2id command through CommandDispatcher, and derive_argon2id_key directly.
 * Known-answer cases compare the returned hex key with fixed vectors. The refusal cases check that
 * each argument is validated with a message naming it, including the ranges for m and t and the
 * single parallelism value supported. The last test checks that the passphrase string is emptied
 * after use.
 */
#include "key_derivation.h"

#include <gtest/gtest.h>

#include "command_dispatcher.h"
#include "keychain.h"
#include "sql_bridge.h"
#include "test_support.h"

namespace velliq {
namespace {

using testing::Answer;

// Keys computed by the libsodium WebAssembly build the page ships
// (libsodium-wrappers-sumo, crypto_pwhash with ALG_ARGON2ID13): the native
// command must give the same bytes, or a key set in a browser would not open
// on the desktop.
constexpr const char* kSalt0To165 = "[0,11,22,33,44,55,66,77,88,99,110,121,132,143,154,165]";
// Salts are written as JSON arrays of sixteen byte values and are parsed into the args object, not
// passed as strings.
constexpr const char* kSalt255Down = "[255,254,253,252,251,250,249,248,247,246,245,244,243,242,241,240]";
constexpr const char* kSaltZero = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

class KeyDerivationTest : public ::testing::Test {
protected:
  // Wraps args, already JSON text, in a request envelope, then waits for the completion.
  CommandResult derive(const std::string& args) {
    Answer answer;
    dispatcher.dispatch(R"({"command":"kdf_argon2id","args":)" + args + "}", answer.completion());
    return answer.wait();
  }

  testing::ScratchDir scratch;
  SqlBridge sql{scratch.path(), main_loop_poster()};
  Keychain keychain{"com.velliq.desktop.unit-test"};
  // This opener only completes with a default CommandResult, and nothing in these tests calls it.
  CommandDispatcher dispatcher{"main", sql, keychain, [](const std::string&, Completion done) { done({}); },
                               main_loop_poster()};
};

TEST_F(KeyDerivationTest, GivesTheBytesOfThePagesWebAssemblyBuild) {
  const struct {
    const char* passphrase;
    const char* salt;
    int m;
    int t;
    const char* key;
  } cases[] = {
      // The account default (19 MiB, two passes).
      {"benchmark passphrase 1A", kSalt0To165, 19456, 2,
       "40be9df545a7e8d59b848dffeed5a809814cc16bc222af6bc6d2c57a32fd7a2c"},
      // Multi-byte UTF-8 goes in as its bytes; the least memory libsodium allows.
      {"p\u00e4ssw\u00f6rd \U0001F511 \u00fcn\u00efcode", kSalt255Down, 8, 1,
       "58c91f639486c8171bc4536ccb5261c14125882862c2613a14dba30637b147b3"},
      {"", kSaltZero, 64, 3, "4006c525a83133979688b6019ef0c5a2fb216dd83386f1d908246b040f9a8537"},
  };
  for (const auto& c : cases) {
    // m is in KiB and t is the number of passes. The result is a JSON string of 64 hex digits,
    // which is 32 bytes.
    nlohmann::json args = {{"passphrase", c.passphrase}, {"m", c.m}, {"t", c.t}, {"p", 1}};
    args["salt"] = nlohmann::json::parse(c.salt);
    const auto result = derive(args.dump());
    ASSERT_TRUE(result.ok) << result.value;
    EXPECT_EQ(result.value, std::string("\"") + c.key + "\"") << c.passphrase;
  }
}

// m must be from 8 to 1048576 KiB, t from 1 to 64, and p exactly 1. The salt must be an array of
// exactly sixteen whole numbers from 0 to 255. The largest m here is 2^54 + 1; times 1024 in
// 64-bit unsigned arithmetic that is 2^64 + 1024, which wraps to 1024 and would pass a check made
// after scaling.
TEST_F(KeyDerivationTest, RefusesHostileArgumentsWithoutDeriving) {
  const std::string salt = kSalt0To165;
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {R"({"salt":)" + salt + R"(,"m":8,"t":1,"p":1})", "kdf_argon2id: missing argument \"passphrase\""},
      {R"({"passphrase":["a"],"salt":)" + salt + R"(,"m":8,"t":1,"p":1})",
       "kdf_argon2id: argument \"passphrase\" must be a string"},
      {R"({"passphrase":"a","m":8,"t":1,"p":1})", "kdf_argon2id: missing argument \"salt\""},
      {R"({"passphrase":"a","salt":[1,2,3],"m":8,"t":1,"p":1})", "kdf_argon2id: argument \"salt\" must be 16 bytes"},
      {R"({"passphrase":"a","salt":"0123456789abcdef","m":8,"t":1,"p":1})",
       "kdf_argon2id: argument \"salt\" must be 16 bytes"},
      {R"({"passphrase":"a","salt":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,256],"m":8,"t":1,"p":1})",
       "kdf_argon2id: argument \"salt\" must hold bytes 0 to 255"},
      {R"({"passphrase":"a","salt":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-1],"m":8,"t":1,"p":1})",
       "kdf_argon2id: argument \"salt\" must hold bytes 0 to 255"},
      {R"({"passphrase":"a","salt":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1.5],"m":8,"t":1,"p":1})",
       "kdf_argon2id: argument \"salt\" must hold bytes 0 to 255"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"t":1,"p":1})", "kdf_argon2id: missing argument \"m\""},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":"8","t":1,"p":1})",
       "kdf_argon2id: argument \"m\" must be a whole number"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":8,"t":2.5,"p":1})",
       "kdf_argon2id: argument \"t\" must be a whole number"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":8,"t":-1,"p":1})",
       "kdf_argon2id: argument \"t\" must be a whole number"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":8,"t":1,"p":4})",
       "kdf_argon2id: Argon2id with parallelism 4 is not supported"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":8,"t":1})", "kdf_argon2id: missing argument \"p\""},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":8,"t":0,"p":1})",
       "kdf_argon2id: argument \"t\" must be from 1 to 64"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":8,"t":65,"p":1})",
       "kdf_argon2id: argument \"t\" must be from 1 to 64"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":7,"t":1,"p":1})",
       "kdf_argon2id: argument \"m\" must be from 8 to 1048576 KiB"},
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":1048577,"t":1,"p":1})",
       "kdf_argon2id: argument \"m\" must be from 8 to 1048576 KiB"},
      // Large enough that m × 1024 wraps around to a small number.
      {R"({"passphrase":"a","salt":)" + salt + R"(,"m":18014398509481985,"t":1,"p":1})",
       "kdf_argon2id: argument \"m\" must be from 8 to 1048576 KiB"},
  };
  // Every case must fail with exactly the listed message, so the order of the checks decides which
  // message a request with several faults receives.
  for (const auto& c : cases) {
    const auto result = derive(c.args);
    EXPECT_FALSE(result.ok) << c.args;
    EXPECT_EQ(result.value, c.message) << c.args;
  }
}

TEST(KeyDerivation, WipesThePassphraseItWasGiven) {
  std::string passphrase = "correct horse battery staple";
  // The salt is sixteen bytes of 7. The values 1 and 8 match the smallest t and m the command
  // accepts, which keeps the derivation quick.
  Argon2idParams params{std::vector<unsigned char>(16, 7), 1, 8};
  ASSERT_TRUE(derive_argon2id_key(passphrase, params).ok);
  // derive_argon2id_key takes the passphrase by reference and leaves it empty after deriving.
  EXPECT_TRUE(passphrase.empty());
}

} // namespace
} // namespace velliq
