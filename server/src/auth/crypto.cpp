/*
 * Wraps OpenSSL for the auth code. Secure random bytes feed uniform strings, digit codes and
 * version 4 UUIDs. SHA-256, HMAC-SHA-256 and a constant-time compare serve token signing and
 * checking. Unpadded base64url and lower-case hex encoders turn raw bytes into text, and the
 * decoder rejects anything that is not the canonical unpadded form.
 */
#include "auth/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace velliq::auth {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // Zero bytes skips the call and returns an empty string; a failed source throws instead of
  // returning predictable bytes.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("secure random source failed");
  return out;
}

namespace {
// Uniform choice from an alphabet by rejection sampling (no modulo bias).
std::string random_from(std::string_view alphabet, std::size_t length) {
  std::string out;
  out.reserve(length);
  // Bytes at or above limit are dropped so each character is equally likely: for 62 characters 256
  // % 62 is 8, so limit is 248 and bytes 248 to 255 are discarded; for digits limit is 250.
  const unsigned limit = 256 - (256 % alphabet.size());
  while (out.size() < length) {
    // Each batch draws twice the needed length, so one batch usually suffices; the outer loop
    // draws again if too many bytes were rejected.
    for (unsigned char c : random_bytes(length * 2)) {
      if (c >= limit) continue;
      out.push_back(alphabet[c % alphabet.size()]);
      if (out.size() == length) break;
    }
  }
  return out;
}
} // namespace

std::string random_token(std::size_t length) {
  return random_from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", length);
}

std::string random_digits(std::size_t digits) { return random_from("0123456789", digits); }

std::string random_uuid() {
  std::string b = random_bytes(16);
  // Sets the version nibble to 4 and the top two variant bits of byte 8 to 10, as a random version
  // 4 UUID requires.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string h = hex_encode(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return hex_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), mac, &len))
    throw std::runtime_error("HMAC-SHA-256 failed");
  // Returns the raw 32-byte MAC, not hex; callers encode it themselves.
  return std::string(reinterpret_cast<char*>(mac), len);
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  // Only a length mismatch returns early, so timing reveals the lengths but not where equal-length
  // inputs differ.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64url_encode(std::string_view data) {
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((data.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
    out += table[v >> 6 & 63];
    out += table[v & 63];
  }
  // A trailing single byte gives two characters and a trailing pair gives three; no '=' padding is
  // written.
  if (data.size() - i == 1) {
    unsigned v = (unsigned char)data[i] << 16;
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
  } else if (data.size() - i == 2) {
    unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8;
    out += table[v >> 18 & 63];
    out += table[v >> 12 & 63];
    out += table[v >> 6 & 63];
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  // A length of 4k+1 leaves 6 bits, too few for a byte, so no encoder can produce it.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    // Once 8 bits are buffered the top byte is emitted; for example "QQ" gives 12 bits, emits 0x41
    // and leaves 4 zero bits.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, or the text is not a canonical encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string hex_encode(std::string_view data) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

} // namespace velliq::auth
