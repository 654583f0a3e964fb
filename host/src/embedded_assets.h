#pragma once
// The interface layer's files, compressed with Brotli at build time and linked
// into the program as read-only data. The table and its hash slots are
// generated (tools/embed_assets.cpp); nothing is copied or indexed at start-up.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velliq {

struct EmbeddedAsset {
  std::string_view path;           // absolute, e.g. "/index.html"
  const unsigned char* compressed; // Brotli stream inside the program's read-only data
  std::size_t compressed_size;
  std::size_t original_size;
};

/** FNV-1a over the path; the generator and the lookup share it, so slots match. */
constexpr std::uint64_t asset_path_hash(std::string_view path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

namespace generated {
extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;
// Open-addressing slots (a power of two in number): index into kEmbeddedAssets or -1.
extern const std::int32_t kAssetSlots[];
extern const std::size_t kAssetSlotCount;
// "'sha256-…'" source expressions, one per script file of the table.
extern const std::string_view kScriptHashes[];
extern const std::size_t kScriptHashCount;
} // namespace generated

} // namespace velliq
