#pragma once
// Small wrappers over OpenSSL: secure random, hashes, MAC, encodings.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velliq::auth {

/// `count` bytes from the operating system's secure random source; throws on failure.
std::string random_bytes(std::size_t count);
/// A random string of `length` characters from [A-Za-z0-9].
std::string random_token(std::size_t length);
/// `digits` decimal digits, uniformly distributed.
std::string random_digits(std::size_t digits);
/// A random version 4 UUID in lower-case canonical form.
std::string random_uuid();

std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
/// Compares in time independent of where the inputs differ.
bool equal_constant_time(std::string_view a, std::string_view b);

std::string base64url_encode(std::string_view data);
/// Strict unpadded base64url; nullopt on any other character.
std::optional<std::string> base64url_decode(std::string_view text);
std::string hex_encode(std::string_view data);

} // namespace velliq::auth
