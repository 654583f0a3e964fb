#pragma once
// The master key derived natively: Argon2id v1.3 through libsodium, the same
// function and parameters the page's WebAssembly build computes, so both give
// the same 32 bytes for the same passphrase and salt.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "command_result.h"

namespace velliq {

/** Argon2id parameters as the page sends them: memory in KiB, passes, lanes. */
struct Argon2idParams {
  std::vector<unsigned char> salt;
  unsigned long long passes = 0;
  std::size_t memory_kib = 0;
};

/** The most memory one derivation may ask for (1 GiB): a larger request is refused, not attempted. */
inline constexpr std::size_t kMaxArgon2idMemoryKib = 1024 * 1024;
/** The most passes one derivation may ask for; more would freeze unlocking for minutes. */
inline constexpr unsigned long long kMaxArgon2idPasses = 64;

/**
 * Reads {salt: [16 bytes as numbers], m, t, p} from a command's arguments.
 * Throws InvalidArguments naming `command` for a missing or mistyped field, a
 * salt that is not 16 bytes of 0–255, lanes other than 1 (libsodium has one
 * lane), and passes or memory outside libsodium's minimum and the limits above.
 */
Argon2idParams read_argon2id_params(const nlohmann::json& args, const char* command);

/** Overwrites the bytes of `text` with zeros and empties it (a passphrase or key). */
void wipe_string(std::string& text);

/**
 * Derives the 32-byte key; answers it as a JSON string of 64 lowercase hex
 * digits, or "kdf_argon2id: …" when libsodium cannot (e.g. out of memory).
 * `passphrase` (the UTF-8 bytes as typed, already trimmed) is wiped before
 * this returns, as is the key's own buffer.
 */
CommandResult derive_argon2id_key(std::string& passphrase, const Argon2idParams& params);

} // namespace velliq
