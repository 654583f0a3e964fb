/*
 * Validates the page's Argon2id arguments and derives the key through libsodium's crypto_pwhash.
 * read_argon2id_params reads the salt, then m, t and p, and throws InvalidArguments at the first
 * bad field. derive_argon2id_key runs the hash, wipes the passphrase whatever the outcome, and
 * answers the key as a quoted hex string. Each buffer that held the key is zeroed before it
 * returns.
 */
#include "key_derivation.h"

#include <sodium.h>

#include <array>

#include "command_args.h"

namespace velliq {

using nlohmann::json;

namespace {

constexpr std::size_t kKeyBytes = 32;

// is_number_unsigned holds only for JSON integers that are not negative, so the get below cannot
// lose a fraction or a sign.
unsigned long long required_count(const json& args, const char* command, const char* name) {
  const auto field = args.find(name);
  if (field == args.end()) throw InvalidArguments(std::string(command) + ": missing argument \"" + name + "\"");
  // Only whole non-negative numbers: 2.5, -1, "2" and true are all refused.
  if (!field->is_number_unsigned())
    throw InvalidArguments(std::string(command) + ": argument \"" + name + "\" must be a whole number");
  return field->get<unsigned long long>();
}

std::vector<unsigned char> required_salt(const json& args, const char* command) {
  const auto field = args.find("salt");
  if (field == args.end()) throw InvalidArguments(std::string(command) + ": missing argument \"salt\"");
  // The salt must be a JSON array of exactly crypto_pwhash_SALTBYTES elements, each an integer
  // from 0 to 255.
  if (!field->is_array() || field->size() != crypto_pwhash_SALTBYTES)
    throw InvalidArguments(std::string(command) + ": argument \"salt\" must be " +
                           std::to_string(crypto_pwhash_SALTBYTES) + " bytes");
  std::vector<unsigned char> salt;
  salt.reserve(field->size());
  for (const auto& byte : *field) {
    // A negative element already fails is_number_unsigned, so the upper bound is the only range
    // left to test.
    if (!byte.is_number_unsigned() || byte.get<unsigned long long>() > 255)
      throw InvalidArguments(std::string(command) + ": argument \"salt\" must hold bytes 0 to 255");
    salt.push_back(static_cast<unsigned char>(byte.get<unsigned long long>()));
  }
  return salt;
}

} // namespace

Argon2idParams read_argon2id_params(const json& args, const char* command) {
  Argon2idParams params;
  // The reads run in this order: salt, m, t, p. With several fields wrong, the salt's error is the
  // one reported.
  params.salt = required_salt(args, command);
  const auto memory_kib = required_count(args, command, "m");
  params.passes = required_count(args, command, "t");
  const auto lanes = required_count(args, command, "p");
  // Only one lane is accepted, because the libsodium call below takes no lane count.
  if (lanes != 1)
    throw InvalidArguments(std::string(command) + ": Argon2id with parallelism " + std::to_string(lanes) +
                           " is not supported");
  if (params.passes < crypto_pwhash_OPSLIMIT_MIN || params.passes > kMaxArgon2idPasses)
    throw InvalidArguments(std::string(command) + ": argument \"t\" must be from " +
                           std::to_string(crypto_pwhash_OPSLIMIT_MIN) + " to " + std::to_string(kMaxArgon2idPasses));
  // The upper bound first: a huge m must not overflow when turned into bytes.
  if (memory_kib > kMaxArgon2idMemoryKib || memory_kib * 1024 < crypto_pwhash_MEMLIMIT_MIN)
    throw InvalidArguments(std::string(command) + ": argument \"m\" must be from " +
                           std::to_string(crypto_pwhash_MEMLIMIT_MIN / 1024) + " to " +
                           std::to_string(kMaxArgon2idMemoryKib) + " KiB");
  // memory_kib is at most kMaxArgon2idMemoryKib here, so it fits std::size_t unchanged.
  params.memory_kib = static_cast<std::size_t>(memory_kib);
  return params;
}

void wipe_string(std::string& text) {
  // sodium_memzero is a write the compiler may not drop as dead, unlike a plain memset. clear()
  // then empties the string but keeps its buffer.
  sodium_memzero(text.data(), text.size());
  text.clear();
}

CommandResult derive_argon2id_key(std::string& passphrase, const Argon2idParams& params) {
  std::array<unsigned char, kKeyBytes> key{};
  int status = -1;
  // sodium_init returns 1 when already initialised, so >= 0 accepts repeated calls. A failed init
  // leaves status at -1 and yields the failure answer.
  if (sodium_init() >= 0)
    status = crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(), params.salt.data(),
                           params.passes, params.memory_kib * 1024, crypto_pwhash_ALG_ARGON2ID13);
  // The wipe comes before the status check, so success and failure both leave the passphrase
  // empty.
  wipe_string(passphrase);
  if (status != 0) {
    sodium_memzero(key.data(), key.size());
    return CommandResult::failure("kdf_argon2id: the key could not be derived (out of memory?)");
  }
  // 64 hex digits plus the NUL that sodium_bin2hex writes at the end.
  std::array<char, kKeyBytes * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
  sodium_memzero(key.data(), key.size());
  std::string answer;
  answer.reserve(hex.size() + 2);
  // Only the 64 digits go between the quotes, without the NUL, giving a 66-character JSON string.
  answer.append("\"").append(hex.data(), kKeyBytes * 2).append("\"");
  sodium_memzero(hex.data(), hex.size());
  return CommandResult::success(std::move(answer));
}

} // namespace velliq
